/*
 * Wires one partner's decode path from a jitter buffer, a decoder and, where frame lengths differ,
 * a splitter, joined by synchronous pipes. Pushed packets wait in the jitter buffer until clock
 * ticks move them on through the decoder to the output stage, which AddToMixer connects to a mixer
 * input. Build runs at most once, from Create; if it gives up early, the stages stay empty and the
 * setters, AddToMixer and RemoveFromMixer do nothing.
 */
#include "media/voip/receiver/VoiceReceiverChannelPipeline.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/audio/hub/AudioJitterBufferFilter.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/DataSplitterFilter.h"
#include "media/pipeline/stages/DelegatingFilter.h"
#include "media/pipeline/stages/FusionPipe.h"
#include "media/pipeline/stages/IPipe.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "media/voip/processors/AudioDecoderProcessor.h"
#include "media/voip/processors/AudioFrameMonoPCMSplitter.h"

namespace klmultimedia
{

std::shared_ptr<VoiceReceiverChannelPipeline> VoiceReceiverChannelPipeline::Create(
    const std::shared_ptr<klhelper::BCommand>& initCommand, std::uint32_t frameDurationMs,
    const DataTypeAudioFramePCM& outputFormat,
    const std::shared_ptr<MultimediaPipeline::Clock>& clock,
    const std::shared_ptr<PipelineFactory>& factory, const std::wstring& logPrefix)
{
    std::shared_ptr<VoiceReceiverChannelPipeline> pipeline(
        new VoiceReceiverChannelPipeline(frameDurationMs, logPrefix));
    // Without a factory or a clock the object is still returned, with IsBuilt false, so callers
    // test that and not the pointer.
    if (factory && clock)
    {
        pipeline->Build(initCommand, outputFormat, clock, *factory);
    }
    return pipeline;
}

VoiceReceiverChannelPipeline::VoiceReceiverChannelPipeline(std::uint32_t frameDurationMs,
                                                           const std::wstring& logPrefix)
    : m_splitter(std::make_shared<AudioFrameMonoPCMSplitter>()),
      m_frameDuration(frameDurationMs),
      m_logPrefix((klhelper::LogFormat(L"%1%VoiceReceiverChannelPipeline: ") % logPrefix).Str())
{
}

VoiceReceiverChannelPipeline::~VoiceReceiverChannelPipeline() = default;

void VoiceReceiverChannelPipeline::Build(const std::shared_ptr<klhelper::BCommand>& initCommand,
                                         const DataTypeAudioFramePCM& outputFormat,
                                         const std::shared_ptr<MultimediaPipeline::Clock>& clock,
                                         const PipelineFactory& factory)
{
    if (initCommand)
    {
        IAudioCodec::CreateDecoder(m_decoder, initCommand);
    }
    // A missing init command and one that yields no decoder both end here, before any pipe exists,
    // so the input port stays empty.
    if (!m_decoder)
    {
        klhelper::Log(m_logPrefix + L"Wrong Codec parameters!", klhelper::LogLevelError);
        return;
    }
    // Samples in one decoded frame: 60 ms at 48000 Hz gives 60 * 48000 / 1000 = 2880. The product
    // is taken in 64 bits because 32 bits would wrap for very long durations; the division drops
    // any fraction.
    const auto decodedSamples = static_cast<std::uint32_t>(std::uint64_t{m_frameDuration} *
                                                           outputFormat.GetSampleRate() / 1000);
    // Received packets reach the channel on the stream's strand (the
    // receiver posts every command there), where the clock's ticks run as
    // well: the jitter buffer takes them at once, and the decoder and the
    // mixer after it follow on the ticks. A pipe onto that same strand would
    // only queue each packet behind the running handler, and the strand
    // would then wake another thread of the pool for it.
    m_jitterPipe = factory.CreateSynchronousPipe();
    m_decoderPipe = factory.CreateSynchronousPipe();
    m_jitterFilter = AudioJitterBufferFilter::Create(static_cast<double>(m_frameDuration));
    auto decoderFilter = std::make_shared<MultimediaPipeline::DelegatingFilter>(
        std::make_shared<AudioDecoderProcessor>(m_decoder, decodedSamples));

    m_inputPort = m_jitterPipe->GetInputPort();
    m_jitterPipe->SetFilter(m_jitterFilter);
    m_jitterFilter->SetOutput(m_decoderPipe->GetInputPort());
    m_decoderPipe->SetFilter(decoderFilter);

    // The two lengths decide the chain's shape. With 960 samples per mixer frame, a decoded frame
    // of 960 needs no splitter, while one of 2880 is cut into 2880 / 960 = 3 parts. The zero test
    // below only prevents a division by zero.
    const std::uint32_t mixerSamples = outputFormat.GetSamplesPerFrame();
    if (mixerSamples == decodedSamples)
    {
        m_outputStage = decoderFilter;
        m_jitterFilter->ConnectClock(*clock);
    }
    else
    {
        // One decoded frame covers several mixer frames: the splitter cuts
        // it and fetches the next one on the first tick of every group.
        m_splitterFilter = MultimediaPipeline::DataSplitterFilter::Create(
            mixerSamples == 0 ? 0 : decodedSamples / mixerSamples);
        m_splitterFilter->SetSplitter(m_splitter);
        m_splitterPipe = factory.CreateSynchronousPipe();
        decoderFilter->SetOutput(m_splitterPipe->GetInputPort());
        m_splitterPipe->SetFilter(m_splitterFilter);
        m_outputStage = m_splitterFilter;
        m_splitterFilter->ConnectClock(clock);
        m_splitterClock = factory.CreateClock(true);
        m_splitterFilter->SetUpstreamClock(m_splitterClock);
        // The jitter buffer follows the splitter's clock, which ticks once per group. On the
        // pipeline clock, with groups of 3, it would give up frames three times too fast.
        m_jitterFilter->ConnectClock(*m_splitterClock);
    }
    // Set last, so true means that the stages and clocks are all connected.
    m_built = true;
    klhelper::Log(m_logPrefix + L"Building pipeline finished", klhelper::LogLevelInfo);
}

bool VoiceReceiverChannelPipeline::IsCompatible(const klhelper::BCommand& initCommand,
                                                std::uint32_t frameDurationMs) const
{
    // The duration counts as much as the codec: Build derived the jitter buffer's setting, the
    // decoder's sample count and the splitter's group size from it.
    return m_decoder && m_decoder->IsCompatible(initCommand) && frameDurationMs == m_frameDuration;
}

void VoiceReceiverChannelPipeline::SetReliableTransportPredicate(
    ReliableTransportPredicate predicate)
{
    if (!m_jitterFilter)
    {
        return;
    }
    if (!predicate)
    {
        m_jitterFilter->SetStreamInfoQuery(nullptr);
        return;
    }
    // A reliable transport loses nothing and keeps the order; while that is
    // unknown the buffer assumes neither.
    m_jitterFilter->SetStreamInfoQuery(
        [predicate = std::move(predicate)]
        {
            // Asked on each query and not once at setup, so a change in the predicate's answer
            // takes effect in a running pipeline.
            const bool reliable = predicate().value_or(false);
            return std::make_pair(reliable, reliable);
        });
}

void VoiceReceiverChannelPipeline::SetJitterLogPrefix(const std::wstring& name,
                                                      const std::wstring& prefix)
{
    if (m_jitterFilter)
    {
        m_jitterFilter->SetLogPrefix(prefix, name);
    }
}

void VoiceReceiverChannelPipeline::SetJitterObserverName(const std::wstring& name)
{
    if (m_jitterFilter)
    {
        m_jitterFilter->SetName(name);
    }
}

void VoiceReceiverChannelPipeline::AddToMixer(MultimediaPipeline::FusionPipe& mixer)
{
    if (!m_outputStage)
    {
        return;
    }
    // Kept because RemoveFromMixer must end and remove this same input. A second call without a
    // removal in between would overwrite it and leave the first input in the mixer.
    m_mixerPort = mixer.GetInputPort();
    m_outputStage->SetOutput(m_mixerPort);
    klhelper::Log(m_logPrefix + L"Added to mixer", klhelper::LogLevelInfo);
}

void VoiceReceiverChannelPipeline::RemoveFromMixer(MultimediaPipeline::FusionPipe& mixer)
{
    if (!m_mixerPort)
    {
        return;
    }
    // Goes straight to the mixer port, past the chain's own stages, so frames still in the jitter
    // buffer are not waited for. It must come before RemoveInput, and `mixer` must be the one
    // given to AddToMixer.
    m_mixerPort->Push(std::make_shared<MultimediaPipeline::ControlDataEndOfStream>());
    mixer.RemoveInput(m_mixerPort);
    // Makes a second removal do nothing.
    m_mixerPort.reset();
    klhelper::Log(m_logPrefix + L"Removed from mixer", klhelper::LogLevelInfo);
}

}  // namespace klmultimedia
