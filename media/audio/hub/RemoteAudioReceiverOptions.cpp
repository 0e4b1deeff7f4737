#include "media/audio/hub/RemoteAudioReceiverOptions.h"

namespace klmultimedia
{

RemoteAudioReceiverOptions& RemoteAudioReceiverOptions::operator=(
    const RemoteAudioReceiverOptions& other)
{
    if (this == &other)
    {
        return *this;
    }
    if (!other.pipelineFactory)
    {
        Clear();
        return *this;
    }
    pipelineFactory = other.pipelineFactory;
    outputPortProvider = other.outputPortProvider;
    releaseCallback = other.releaseCallback;
    playbackClock = other.playbackClock;
    return *this;
}

void RemoteAudioReceiverOptions::Clear()
{
    pipelineFactory.reset();
    outputPortProvider = nullptr;
    releaseCallback = nullptr;
    playbackClock.reset();
}

}  // namespace klmultimedia
