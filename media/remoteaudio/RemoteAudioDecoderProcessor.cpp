#include "media/remoteaudio/RemoteAudioDecoderProcessor.h"

#include <algorithm>
#include <utility>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/codecs/IAudioCodec.h"

namespace klmultimedia
{

namespace
{

DataTypeAudioFramePCM DecodedPacketFormat(const IAudioCodec& codec, std::uint32_t packetSamples)
{
    const AudioFormat format = codec.GetFormat();
    DataTypeAudioFramePCM description;
    description.SetSamplesAndRate(packetSamples, format.sampleRate);
    description.SetChannels(format.channels);
    description.SetBytesPerSample(2);
    return description;
}

}  // namespace

RemoteAudioDecoderProcessor::RemoteAudioDecoderProcessor(std::shared_ptr<IAudioCodec> codec,
                                                         std::uint32_t packetSamples)
    : m_codec(std::move(codec)), m_outputFormat(DecodedPacketFormat(*m_codec, packetSamples))
{
}

MultimediaPipeline::DataPtr RemoteAudioDecoderProcessor::Process(
    const MultimediaPipeline::DataPtr& unit)
{
    if (!unit || unit->GetKind() != MultimediaPipeline::DataKindEncodedAudioFrame)
    {
        return unit;
    }
    const auto& encoded = static_cast<const AudioFrameEncoded&>(*unit);
    auto pcm = std::make_shared<AudioFramePCMInt16>(m_outputFormat);
    std::int16_t* const samples = pcm->GetSamples();
    const auto sampleCount = static_cast<std::size_t>(pcm->GetSampleCount());
    std::fill(samples, samples + sampleCount, std::int16_t{0});

    if (encoded.GetPayload() && encoded.GetPayloadLength() > 0)
    {
        const auto frameSamples = static_cast<std::size_t>(std::max(m_codec->GetFrameSize(), 0));
        const std::size_t slots = frameSamples == 0 ? 0 : sampleCount / frameSamples;
        const bool lost = encoded.GetLossFlag() != 0;
        CEncodedAudioData container;
        container.Attach(encoded.GetPayload().get(), encoded.GetPayloadLength());
        std::size_t slot = 0;
        std::size_t length = 0;
        for (; slot < slots; ++slot)
        {
            const std::uint8_t* frame = container.NextFrame(length);
            if (!frame)
            {
                break;
            }
            std::int16_t* target = samples + slot * frameSamples;
            if (m_codec->Process(frame, target, static_cast<int>(length),
                                 static_cast<int>(frameSamples * 2), lost) <= 0)
            {
                std::fill(target, target + frameSamples, std::int16_t{0});
            }
        }
        if (slot == slots && container.GetRemainingFrames() > 0 && !m_surplusLogged)
        {
            m_surplusLogged = true;
            klhelper::Log(klhelper::LogFormat(L"RA: Packet holds %1% frames more than the %2% "
                                              L"of its decoded length; they are not played") %
                              container.GetRemainingFrames() % slots,
                          klhelper::LogLevelWarning);
        }
        pcm->SetTimeStamp(unit->GetTimeStamp());
    }
    else
    {
        pcm->SetTimeStamp(klhelper::GetTimeMicroseconds());
    }
    pcm->SetContentState(1);
    pcm->SetSequenceNumber(unit->GetSequenceNumber());
    return pcm;
}

}  // namespace klmultimedia
