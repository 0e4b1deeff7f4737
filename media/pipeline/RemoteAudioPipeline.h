#pragma once

#include <functional>
#include <memory>

#include "media/pipeline/stages/PipeInputPort.h"
#include "media/voip/AudioFormat.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace klhelper
{
class BCommand;
}

namespace MultimediaPipeline
{
class Clock;
}

namespace klmultimedia
{

class IAudioCodec;
class PipelineFactory;

// The receive chain of one remote-audio stream: encoded packets in at the
// input, 16-bit PCM frames of the playback format out at the output port,
// paced by the playback clock:
//
//   input → jitter buffer filter → decoder → [mono to stereo] → reframe → output
//
// The playback clock drives the reframe filter, whose upstream clock drives
// the jitter buffer filter, which takes out one packet per tick. The chain is
// held through the input port and goes with the pipeline, after the release
// callback has told the owner that the output port is no longer fed.
//
// Init once, then Push from one thread at a time (the caller's; with an
// asynchronous factory every stage after the first pipe runs on the pool's
// strands). Destruction calls the release callback on the destroying thread;
// a callback that throws ends the process.
class RemoteAudioPipeline
{
public:
    using ReleaseCallback = std::function<void(const MultimediaPipeline::PipeInputPortPtr&)>;

    // The longest packet the chain decodes, in milliseconds: a partner's init
    // command that asks for more gets no chain, so that it cannot make the
    // decoder's frames as large as it likes.
    static constexpr double kMaxPacketDurationMs = 1000.0;

    RemoteAudioPipeline(std::shared_ptr<PipelineFactory> factory,
                        std::shared_ptr<MultimediaPipeline::Clock> playbackClock,
                        const DataTypeAudioFramePCM& playbackFormat);
    virtual ~RemoteAudioPipeline();
    RemoteAudioPipeline(const RemoteAudioPipeline&) = delete;
    RemoteAudioPipeline& operator=(const RemoteAudioPipeline&) = delete;

    // Builds the chain for a stream of `streamFormat` whose codec `initCommand`
    // describes. Without a codec, for a stream whose rate or channel count is
    // not the codec's, or for a packet length the chain cannot take, there is
    // no input: Push drops every unit.
    void Init(const AudioFormat& streamFormat,
              const std::shared_ptr<klhelper::BCommand>& initCommand,
              MultimediaPipeline::PipeInputPortPtr outputPort, ReleaseCallback release);
    // Without an input the unit is dropped. Virtual so that a test can see
    // what its owner pushes.
    virtual void Push(const MultimediaPipeline::DataPtr& unit);
    // The codec's answer for `initCommand`; false without an input (a codec
    // whose chain was refused plays nothing, so it is never kept on).
    bool IsCodecCompatible(const klhelper::BCommand& initCommand) const;

    bool HasInput() const { return m_input != nullptr; }

private:
    void BuildChain(const AudioFormat& streamFormat);

    std::shared_ptr<PipelineFactory> m_factory;
    MultimediaPipeline::PipeInputPortPtr m_input;
    MultimediaPipeline::PipeInputPortPtr m_output;
    ReleaseCallback m_release;
    std::shared_ptr<IAudioCodec> m_codec;
    DataTypeAudioFramePCM m_playbackFormat;
    std::shared_ptr<MultimediaPipeline::Clock> m_playbackClock;
};

}  // namespace klmultimedia
