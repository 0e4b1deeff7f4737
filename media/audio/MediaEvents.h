#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klmultimedia
{

// One media event: its kind and a 32-bit value (an integer or a float, by
// kind). The object reference of the media manager's record is left out
// until an event needs one.
struct CallbackDescriptor
{
    enum Kind : std::int32_t
    {
        KindOutputLevel = 6,
        KindInputLevel = 255,            // the noise gate's level indicator
        KindMicrophoneGainTarget = 263,  // the preprocessor's gain-target level
        KindNoiseGateThreshold = 265,    // the noise gate's threshold indicator
    };

    std::int32_t kind = 0;
    float floatValue = 0;
    std::int32_t intValue = 0;
};

// Where media events go: the process-wide media manager implements it
// (PostCallback delivers later on the main thread). Producers hold it by
// shared pointer so that tests hand them a recorder.
class IMediaCallbackPoster
{
public:
    virtual ~IMediaCallbackPoster() = default;
    virtual void PostCallback(const CallbackDescriptor& descriptor) = 0;
};

// A level callable for the speech preprocessor that posts each gain-target
// level as event 263 (integer value) while the poster lives.
std::function<void(std::int32_t)> MakeGainTargetPoster(std::weak_ptr<IMediaCallbackPoster> poster);

}  // namespace klmultimedia
