/*
 * Builds a silent PCM frame for a unit and lets the codec write over it where there is something
 * to decode or conceal. The unit's kind decides first whether the codec is called at all, then its
 * content state picks the call. Null and sender-status units leave before a frame is made.
 */
#include "media/voip/processors/AudioDecoderProcessor.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/text/dates/TimeMicroseconds.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/codecs/IAudioCodec.h"

namespace klmultimedia
{

namespace
{

constexpr std::int32_t kDecodedCarriesData = 1;
constexpr std::int32_t kEncodedMissing = 2;

}  // namespace

// The rate is read from m_codec because the parameter has already been moved from; this needs
// m_codec declared before m_sampleRate. Without a codec the rate is 0.
AudioDecoderProcessor::AudioDecoderProcessor(std::shared_ptr<IAudioCodec> codec,
                                             std::uint32_t samplesPerFrame)
    : m_codec(std::move(codec)),
      m_samplesPerFrame(samplesPerFrame),
      m_sampleRate(m_codec ? m_codec->GetFormat().sampleRate : 0)
{
}

MultimediaPipeline::DataPtr AudioDecoderProcessor::Process(const MultimediaPipeline::DataPtr& unit)
{
    if (!unit || unit->GetKind() == MultimediaPipeline::DataKindSenderStatus)
    {
        return unit;
    }
    // Both fit an int: the frame size bounds what a partner can make the
    // codec write.
    constexpr auto kMaxSamples = std::uint32_t(std::numeric_limits<std::int32_t>::max() / 2);
    const auto samples = static_cast<std::int32_t>(std::min(m_samplesPerFrame, kMaxSamples));
    auto pcm =
        std::make_shared<AudioFrameMonoPCMInt16>(static_cast<std::int32_t>(m_sampleRate), samples);
    // Cleared before the kind is looked at, since the early return and the default case hand the
    // frame on just as it is.
    std::fill(pcm->GetSamples(), pcm->GetSamples() + pcm->GetSampleCount(), std::int16_t{0});
    if (unit->GetKind() != MultimediaPipeline::DataKindEncodedAudioFrame || !m_codec)
    {
        return pcm;
    }
    const auto& encoded = static_cast<const AudioFrameEncoded&>(*unit);
    pcm->SetSequenceNumber(unit->GetSequenceNumber());
    // In bytes, two per sample: 320 samples give 640. The halved limit above keeps this product
    // within an int.
    const int capacity = pcm->GetSampleCount() * 2;
    switch (unit->GetContentState())
    {
        case kDecodedCarriesData:
            m_codec->Process(
                encoded.GetPayload().get(), pcm->GetSamples(),
                static_cast<int>(std::min<std::uint32_t>(
                    encoded.GetPayloadLength(), std::uint32_t(std::numeric_limits<int>::max()))),
                capacity, encoded.GetLossFlag() != 0);
            pcm->SetTimeStamp(unit->GetTimeStamp());
            pcm->SetContentState(kDecodedCarriesData);
            break;
        case kEncodedMissing:
            m_codec->Process(nullptr, pcm->GetSamples(), 0, capacity, false);
            pcm->SetTimeStamp(klhelper::GetTimeMicroseconds());
            pcm->SetContentState(kDecodedCarriesData);
            break;
        // Any other state yields a silent frame that has the input's number but is given neither a
        // time stamp nor the state for carried data.
        default:
            break;
    }
    return pcm;
}

}  // namespace klmultimedia
