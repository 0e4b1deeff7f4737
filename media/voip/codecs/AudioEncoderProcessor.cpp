/*
 * Turns PCM frames into encoded frames through the codec it shares, and hands the remaining units
 * back as the same pointer.
 */
#include "media/voip/codecs/AudioEncoderProcessor.h"

#include <utility>

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/codecs/IAudioCodec.h"

namespace klmultimedia
{

AudioEncoderProcessor::AudioEncoderProcessor(std::shared_ptr<IAudioCodec> codec)
    : m_codec(std::move(codec))
{
}

MultimediaPipeline::DataPtr AudioEncoderProcessor::Process(const MultimediaPipeline::DataPtr& unit)
{
    // This test comes before the codec check, so other units pass even without a codec; it also
    // makes the static_cast below valid.
    if (!unit || unit->GetKind() != MultimediaPipeline::DataKindMonoPCMFrame)
        return unit;
    if (!m_codec)
        return nullptr;
    const auto& frame = static_cast<const AudioFrameMonoPCMInt16&>(*unit);
    const std::int32_t samples = frame.GetSampleCount();
    // For 320 samples the codec gets 640 input bytes and room for 24320 output bytes.
    const int capacity = samples * kOutputBytesPerSample;
    // The encoded frame keeps the buffer itself: its first bytes are the
    // payload, handed on without a copy.
    std::shared_ptr<std::uint8_t[]> buffer(new std::uint8_t[static_cast<std::size_t>(capacity)]);
    const int length =
        m_codec->Process(frame.GetSamples(), buffer.get(), samples * 2, capacity, false);
    if (length <= 0)
        return nullptr;
    auto encoded = std::make_shared<AudioFrameEncoded>();
    encoded->SetPayload(static_cast<std::uint32_t>(length), std::move(buffer));
    encoded->SetTimeStamp(unit->GetTimeStamp());
    return encoded;
}

}  // namespace klmultimedia
