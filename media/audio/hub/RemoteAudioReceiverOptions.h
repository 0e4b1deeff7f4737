#pragma once

#include <functional>
#include <memory>

#include "media/pipeline/stages/PipeInputPort.h"

namespace MultimediaPipeline
{
class Clock;
}

namespace klmultimedia
{

class PipelineFactory;

// What the remote-audio receiver is given at its creation to make its
// players: with a pipeline factory, the pipeline player, fed into the port
// the provider returns and paced by the playback clock; without one, the
// classic player. A record without a factory is a cleared one: copying it
// clears the copy, whatever else it held.
struct RemoteAudioReceiverOptions
{
    using OutputPortProvider = std::function<MultimediaPipeline::PipeInputPortPtr()>;
    using ReleaseCallback = std::function<void(const MultimediaPipeline::PipeInputPortPtr&)>;

    RemoteAudioReceiverOptions() = default;
    RemoteAudioReceiverOptions(const RemoteAudioReceiverOptions& other) { *this = other; }
    RemoteAudioReceiverOptions& operator=(const RemoteAudioReceiverOptions& other);

    void Clear();

    std::shared_ptr<PipelineFactory> pipelineFactory;
    // Called once per pipeline player; the port receives its PCM frames.
    OutputPortProvider outputPortProvider;
    // Called with that port when the pipeline goes.
    ReleaseCallback releaseCallback;
    std::shared_ptr<MultimediaPipeline::Clock> playbackClock;
};

}  // namespace klmultimedia
