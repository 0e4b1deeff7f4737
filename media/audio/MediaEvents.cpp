#include "media/audio/MediaEvents.h"

namespace klmultimedia
{

std::function<void(std::int32_t)> MakeGainTargetPoster(std::weak_ptr<IMediaCallbackPoster> poster)
{
    return [poster = std::move(poster)](std::int32_t level)
    {
        if (const auto target = poster.lock())
        {
            CallbackDescriptor descriptor;
            descriptor.kind = CallbackDescriptor::KindMicrophoneGainTarget;
            descriptor.intValue = level;
            target->PostCallback(descriptor);
        }
    };
}

}  // namespace klmultimedia
