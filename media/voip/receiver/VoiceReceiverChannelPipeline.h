#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/pipeline/stages/PipeInputPort.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace klhelper
{
class BCommand;
}

namespace MultimediaPipeline
{
class Clock;
class DataSplitterFilter;
class FusionPipe;
class IFilter;
class IPipe;
}  // namespace MultimediaPipeline

namespace klmultimedia
{

class AudioFrameMonoPCMSplitter;
class AudioJitterBufferFilter;
class IAudioCodec;
class PipelineFactory;

// The decode path of one partner's voice: encoded frames pushed into the
// input port pass a jitter buffer, the decoder made from the partner's init
// command and, when the decoder's frames are longer than the mixer's, a
// splitter, and leave into one input of the mixer. The playout device paces
// the path through the pipeline clock: each tick takes one frame out of the
// jitter buffer (with a splitter, one frame per group of ticks the decoded
// frame spans).
//
// Built once by Create; a chain that does not fit a later init command is
// replaced by a new one, never rebuilt. Create, AddToMixer, RemoveFromMixer,
// the setters and the pushes into the input port run on the receiver's
// strand, and so do the stages (the jitter buffer inside the push). Nothing
// calls back into the owner.
class VoiceReceiverChannelPipeline
{
public:
    // Whether the partner's transport delivers without loss and in order;
    // no value while that is unknown.
    using ReliableTransportPredicate = std::function<std::optional<bool>()>;

    // `frameDurationMs`: of one encoded frame; `outputFormat`: the mixer's
    // frames. Never null; IsBuilt tells whether the chain is complete.
    static std::shared_ptr<VoiceReceiverChannelPipeline> Create(
        const std::shared_ptr<klhelper::BCommand>& initCommand, std::uint32_t frameDurationMs,
        const DataTypeAudioFramePCM& outputFormat,
        const std::shared_ptr<MultimediaPipeline::Clock>& clock,
        const std::shared_ptr<PipelineFactory>& factory, const std::wstring& logPrefix);
    virtual ~VoiceReceiverChannelPipeline();
    VoiceReceiverChannelPipeline(const VoiceReceiverChannelPipeline&) = delete;
    VoiceReceiverChannelPipeline& operator=(const VoiceReceiverChannelPipeline&) = delete;

    bool IsBuilt() const { return m_built; }
    // Empty when not built.
    const MultimediaPipeline::PipeInputPortPtr& GetInputPort() const { return m_inputPort; }
    // True when the decoder takes `initCommand` as its configuration and the
    // frame duration is the one the chain was built for.
    bool IsCompatible(const klhelper::BCommand& initCommand, std::uint32_t frameDurationMs) const;

    void SetReliableTransportPredicate(ReliableTransportPredicate predicate);
    void SetJitterLogPrefix(const std::wstring& name, const std::wstring& prefix);
    void SetJitterObserverName(const std::wstring& name);

    // The chain's output feeds a new input of the mixer.
    void AddToMixer(MultimediaPipeline::FusionPipe& mixer);
    // Ends the chain's mixer input behind what it has delivered: an
    // end-of-stream unit goes in, then the mixer drops the input. Nothing
    // when not added.
    void RemoveFromMixer(MultimediaPipeline::FusionPipe& mixer);

private:
    VoiceReceiverChannelPipeline(std::uint32_t frameDurationMs, const std::wstring& logPrefix);
    void Build(const std::shared_ptr<klhelper::BCommand>& initCommand,
               const DataTypeAudioFramePCM& outputFormat,
               const std::shared_ptr<MultimediaPipeline::Clock>& clock,
               const PipelineFactory& factory);

    std::shared_ptr<MultimediaPipeline::IFilter> m_outputStage;
    MultimediaPipeline::PipeInputPortPtr m_inputPort;
    MultimediaPipeline::PipeInputPortPtr m_mixerPort;
    std::shared_ptr<AudioFrameMonoPCMSplitter> m_splitter;
    std::shared_ptr<AudioJitterBufferFilter> m_jitterFilter;
    std::shared_ptr<IAudioCodec> m_decoder;
    std::uint32_t m_frameDuration;
    bool m_built = false;
    std::wstring m_logPrefix;
    // The pipes and the splitter's own clock live as long as the chain.
    std::shared_ptr<MultimediaPipeline::IPipe> m_jitterPipe;
    std::shared_ptr<MultimediaPipeline::IPipe> m_decoderPipe;
    std::shared_ptr<MultimediaPipeline::IPipe> m_splitterPipe;
    std::shared_ptr<MultimediaPipeline::DataSplitterFilter> m_splitterFilter;
    std::shared_ptr<MultimediaPipeline::Clock> m_splitterClock;
};

}  // namespace klmultimedia
