#include "media/voip/processors/AudioMixerProcessor.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/logging/Logging.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/FusionData.h"

namespace klmultimedia
{

namespace
{

constexpr std::int32_t kMixCarriesData = 1;

// The samples of a PCM frame of either kind; no samples for anything else.
struct SampleView
{
    const std::int16_t* samples = nullptr;
    std::int32_t count = 0;
    const DataTypeAudioFramePCM* format = nullptr;
};

SampleView ViewOf(const MultimediaPipeline::DataPtr& unit)
{
    if (!unit)
    {
        return {};
    }
    if (unit->GetKind() == MultimediaPipeline::DataKindMonoPCMFrame)
    {
        const auto& frame = static_cast<const AudioFrameMonoPCMInt16&>(*unit);
        return {frame.GetSamples(), frame.GetSampleCount(), &frame.GetFormat()};
    }
    if (unit->GetKind() == MultimediaPipeline::DataKindPCMFrame)
    {
        const auto& frame = static_cast<const AudioFramePCMInt16&>(*unit);
        return {frame.GetSamples(), frame.GetSampleCount(), &frame.GetFormat()};
    }
    return {};
}

// Samples summed at a time on the stack: one 20-ms frame of the receive
// pipeline in one go.
constexpr std::int32_t kMixChunk = 320;

std::int16_t Saturate(std::int32_t sum)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(
        sum, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// A frame of the first input's format: one channel or interleaved.
struct OutputFrame
{
    MultimediaPipeline::DataPtr unit;
    std::int16_t* samples = nullptr;
    std::int32_t count = 0;
};

OutputFrame MakeOutput(const DataTypeAudioFramePCM& format)
{
    if (format.GetChannels() == 1)
    {
        auto frame = std::make_shared<AudioFrameMonoPCMInt16>(format);
        return {frame, frame->GetSamples(), frame->GetSampleCount()};
    }
    auto frame = std::make_shared<AudioFramePCMInt16>(format);
    return {frame, frame->GetSamples(), frame->GetSampleCount()};
}

}  // namespace

MultimediaPipeline::DataPtr AudioMixerProcessor::Process(const MultimediaPipeline::DataPtr& unit)
{
    if (!unit || unit->GetKind() != MultimediaPipeline::DataKindFusion)
    {
        return unit;
    }
    const auto& inputs = static_cast<const MultimediaPipeline::FusionData&>(*unit).GetItems();
    if (inputs.empty())
    {
        klhelper::Log(L"VoIP: Audio mixer received empty fusion data", klhelper::LogLevelError);
        return nullptr;
    }
    const SampleView first = ViewOf(inputs.front());
    if (first.count <= 0)
    {
        return unit;
    }
    OutputFrame output = MakeOutput(*first.format);
    // The sum is taken in 32 bits (room for 65536 full-scale inputs, far
    // more than a meeting has speakers) and limited once, so the order of
    // the inputs does not matter. The format decides the output's size; an
    // input adds the samples it has, up to that size.
    std::int32_t sums[kMixChunk];
    for (std::int32_t at = 0; at < output.count; at += kMixChunk)
    {
        const std::int32_t length = std::min(kMixChunk, output.count - at);
        std::fill(sums, sums + length, 0);
        for (const auto& input : inputs)
        {
            const SampleView view = ViewOf(input);
            const std::int32_t added = std::clamp(view.count - at, 0, length);
            for (std::int32_t i = 0; i < added; ++i)
            {
                sums[i] += view.samples[at + i];
            }
        }
        for (std::int32_t i = 0; i < length; ++i)
        {
            output.samples[at + i] = Saturate(sums[i]);
        }
    }
    output.unit->SetTimeStamp(unit->GetTimeStamp());
    output.unit->SetContentState(kMixCarriesData);
    output.unit->SetSequenceNumber(unit->GetSequenceNumber());
    return output.unit;
}

}  // namespace klmultimedia
