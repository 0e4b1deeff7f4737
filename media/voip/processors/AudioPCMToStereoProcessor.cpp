/*
 * Sorts units by data type and channel count, then doubles mono samples into a new frame of the
 * output format. Stereo input leaves as the same object, without a copy. The checks in Process run
 * from type to channels to frame class, and ToStereo relies on them: it takes its samples to be
 * one channel.
 */
#include "media/voip/processors/AudioPCMToStereoProcessor.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"

namespace klmultimedia
{

namespace
{
constexpr int kPCMTypeId = 3;
}

AudioPCMToStereoProcessor::AudioPCMToStereoProcessor(const DataTypeAudioFramePCM& outputFormat)
    : m_outputFormat(outputFormat)
{
}

MultimediaPipeline::DataPtr AudioPCMToStereoProcessor::Process(
    const MultimediaPipeline::DataPtr& unit)
{
    // The type check must come first: it is what permits the static cast to the PCM format below.
    if (!unit || unit->GetDataType().GetTypeId() != kPCMTypeId)
    {
        return nullptr;
    }
    const auto& inputFormat = static_cast<const DataTypeAudioFramePCM&>(unit->GetDataType());
    const std::uint32_t inputChannels = inputFormat.GetChannels();
    const std::uint32_t outputChannels = m_outputFormat.GetChannels();
    // Only channel counts are compared here; a stereo unit keeps its own rate and frame size even
    // where the output format differs.
    if (inputChannels == 2 && outputChannels == 2)
    {
        return unit;
    }
    if (inputChannels != 1 || outputChannels != 2)
    {
        // Spelled as the readers of existing logs search for it.
        klhelper::Log(L"MonoToStereoConvertProcessor unsuported input format",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    // One-channel audio can arrive in either frame class, so both are tried; a unit with a PCM
    // type but another class is dropped without a log line.
    if (const auto* mono = dynamic_cast<const AudioFrameMonoPCMInt16*>(unit.get()))
    {
        return ToStereo(*mono, mono->GetSamples(), mono->GetSampleCount());
    }
    if (const auto* frame = dynamic_cast<const AudioFramePCMInt16*>(unit.get()))
    {
        return ToStereo(*frame, frame->GetSamples(), frame->GetSampleCount());
    }
    return nullptr;
}

MultimediaPipeline::DataPtr AudioPCMToStereoProcessor::ToStereo(
    const MultimediaPipeline::Data& unit, const std::int16_t* samples,
    std::int32_t sampleCount) const
{
    auto stereo = std::make_shared<AudioFramePCMInt16>(m_outputFormat);
    stereo->SetTimeStamp(unit.GetTimeStamp());
    stereo->SetSequenceNumber(unit.GetSequenceNumber());
    std::int16_t* out = stereo->GetSamples();
    // Counts sample pairs, bounded by both frames. An output of 640 interleaved samples takes 320
    // mono ones; with an input of 200, 400 are written and the last 240 cleared.
    const std::int32_t pairs = std::min(stereo->GetSampleCount() / 2, sampleCount);
    for (std::int32_t i = 0; i < pairs; ++i)
    {
        out[2 * i] = samples[i];
        out[2 * i + 1] = samples[i];
    }
    // A shorter input leaves the rest of the frame silent, not uncleared.
    std::fill(out + 2 * pairs, out + stereo->GetSampleCount(), std::int16_t{0});
    return stereo;
}

}  // namespace klmultimedia
