#include "media/pipeline/RemoteAudioPipeline.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "media/audio/hub/AudioJitterBufferFilter.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/DelegatingFilter.h"
#include "media/pipeline/stages/IPipe.h"
#include "media/pipeline/stages/PCMAudioDataReframeFilter.h"
#include "media/pipeline/threads/Clock.h"
#include "media/remoteaudio/RemoteAudioDecoderProcessor.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "media/voip/processors/AudioPCMToStereoProcessor.h"

namespace klmultimedia
{

RemoteAudioPipeline::RemoteAudioPipeline(std::shared_ptr<PipelineFactory> factory,
                                         std::shared_ptr<MultimediaPipeline::Clock> playbackClock,
                                         const DataTypeAudioFramePCM& playbackFormat)
    : m_factory(std::move(factory)),
      m_playbackFormat(playbackFormat),
      m_playbackClock(std::move(playbackClock))
{
}

RemoteAudioPipeline::~RemoteAudioPipeline()
{
    if (m_output && m_release)
    {
        m_release(m_output);
    }
}

void RemoteAudioPipeline::Init(const AudioFormat& streamFormat,
                               const std::shared_ptr<klhelper::BCommand>& initCommand,
                               MultimediaPipeline::PipeInputPortPtr outputPort,
                               ReleaseCallback release)
{
    m_release = std::move(release);
    m_output = std::move(outputPort);
    klhelper::Log(klhelper::LogFormat(L"RA: Create  RemoteAudioPipeline for ch = %1%") %
                      streamFormat.channels,
                  klhelper::LogLevelInfo);
    IAudioCodec::CreateDecoder(m_codec, initCommand);
    if (!m_codec)
    {
        return;
    }
    BuildChain(streamFormat);
}

void RemoteAudioPipeline::BuildChain(const AudioFormat& streamFormat)
{
    const AudioFormat codecFormat = m_codec->GetFormat();
    if (streamFormat.sampleRate != codecFormat.sampleRate ||
        streamFormat.channels != codecFormat.channels)
    {
        // Both come from the partner: a stream the codec does not decode
        // would be paced and sized at the wrong rate.
        klhelper::Log(klhelper::LogFormat(L"RA: No RemoteAudioPipeline for a stream of %1% Hz, "
                                          L"%2% channels from a codec of %3% Hz, %4% channels") %
                          streamFormat.sampleRate % streamFormat.channels % codecFormat.sampleRate %
                          codecFormat.channels,
                      klhelper::LogLevelError);
        return;
    }
    const auto framesPerPacket =
        static_cast<std::uint64_t>(std::max(m_codec->GetFramesPerPacket(), 0));
    const auto frameSize = static_cast<std::uint64_t>(std::max(m_codec->GetFrameSize(), 0));
    // 64 bits: both factors are the partner's and their product may not fit
    // the 32 bits the decoder counts in.
    const std::uint64_t packetSamples =
        codecFormat.channels == 0 ? 0 : framesPerPacket * (frameSize / codecFormat.channels);
    const double packetDurationMs =
        codecFormat.sampleRate == 0
            ? 0.0
            : static_cast<double>(packetSamples) * 1000.0 / codecFormat.sampleRate;
    if (packetSamples == 0 || packetSamples > UINT32_MAX || packetDurationMs <= 0 ||
        packetDurationMs > kMaxPacketDurationMs || m_playbackFormat.GetFrameBytes() == 0 ||
        !m_playbackClock)
    {
        // The partner's parameters describe no packet this chain can take.
        klhelper::Log(klhelper::LogFormat(L"RA: No RemoteAudioPipeline for %1% samples per packet "
                                          L"at %2% Hz") %
                          packetSamples % codecFormat.sampleRate,
                      klhelper::LogLevelError);
        return;
    }

    const auto jitterBuffer = AudioJitterBufferFilter::Create(packetDurationMs);
    jitterBuffer->SetLogPrefix(L"RA:", L"ConversionPipeline");
    jitterBuffer->SetName(L"RA - Conversion");
    const auto decoder = std::make_shared<MultimediaPipeline::DelegatingFilter>(
        std::make_shared<RemoteAudioDecoderProcessor>(m_codec,
                                                      static_cast<std::uint32_t>(packetSamples)));

    // The reframe filter always takes stereo: a mono stream passes the
    // stereo stage first.
    DataTypeAudioFramePCM decodedFormat =
        DataTypeAudioFramePCM::Create(streamFormat, packetDurationMs);
    decodedFormat.SetChannels(2);
    decodedFormat.SetSecondFlag(1);
    const auto reframe = MultimediaPipeline::PCMAudioDataReframeFilter::Create(
        m_playbackFormat, decodedFormat, *m_factory);
    reframe->ConnectClock(m_playbackClock);

    const auto packetPipe = m_factory->CreatePipe();
    m_input = packetPipe->GetInputPort();
    packetPipe->SetFilter(jitterBuffer);

    const auto decoderPipe = m_factory->CreatePipe();
    jitterBuffer->ConnectClock(*reframe->GetUpstreamClock());
    jitterBuffer->SetOutput(decoderPipe->GetInputPort());
    decoderPipe->SetFilter(decoder);

    const auto decodedPipe = m_factory->CreatePipe();
    decoder->SetOutput(decodedPipe->GetInputPort());
    if (streamFormat.channels == 1)
    {
        DataTypeAudioFramePCM stereoFormat = m_playbackFormat;
        stereoFormat.SetFrameDuration(decodedFormat.GetFrameDuration());
        const auto stereo = std::make_shared<MultimediaPipeline::DelegatingFilter>(
            std::make_shared<AudioPCMToStereoProcessor>(stereoFormat));
        const auto stereoPipe = m_factory->CreatePipe();
        decodedPipe->SetFilter(stereo);
        stereo->SetOutput(stereoPipe->GetInputPort());
        stereoPipe->SetFilter(reframe);
    }
    else
    {
        decodedPipe->SetFilter(reframe);
    }
    reframe->SetOutput(m_output);
}

void RemoteAudioPipeline::Push(const MultimediaPipeline::DataPtr& unit)
{
    if (m_input)
    {
        m_input->Push(unit);
    }
}

bool RemoteAudioPipeline::IsCodecCompatible(const klhelper::BCommand& initCommand) const
{
    return m_input && m_codec->IsCompatible(initCommand);
}

}  // namespace klmultimedia
