/*
 * Walks through a mono frame in steps of one part size and copies each stretch into a new frame.
 * CanSplit judges by the kind alone, while Split tests the class itself before it reads samples.
 */
#include "media/voip/processors/AudioFrameMonoPCMSplitter.h"

#include <algorithm>

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"

namespace klmultimedia
{

namespace
{
constexpr std::int32_t kStateCarriesData = 1;
}

std::shared_ptr<MultimediaPipeline::FusionData> AudioFrameMonoPCMSplitter::Split(
    const std::shared_ptr<MultimediaPipeline::Data>& unit, unsigned partCount)
{
    auto bundle = std::make_shared<MultimediaPipeline::FusionData>();
    // A null unit casts to null too and ends in the same empty bundle.
    const auto* frame = dynamic_cast<const AudioFrameMonoPCMInt16*>(unit.get());
    if (frame == nullptr || partCount == 0)
    {
        return bundle;
    }
    // 960 samples in 3 parts give 320 each; 1000 in 3 give 333, and the last sample is lost.
    const auto partSize =
        static_cast<std::int32_t>(frame->GetFormat().GetSamplesPerFrame() / partCount);
    const bool carriesData = frame->GetContentState() == kStateCarriesData;
    for (unsigned index = 0; index < partCount; ++index)
    {
        auto part = std::make_shared<AudioFrameMonoPCMInt16>(
            static_cast<std::int32_t>(frame->GetSampleRate()), partSize);
        // Never past the frame's own samples, whatever its format says.
        const std::int32_t first = static_cast<std::int32_t>(index) * partSize;
        // With parts of 320 and 800 samples present, the third part starts at 640, copies 160 and
        // gets 160 zeros; a part starting past the end copies none.
        const std::int32_t copied =
            carriesData ? std::clamp(frame->GetSampleCount() - first, 0, partSize) : 0;
        if (copied > 0)
        {
            std::copy_n(frame->GetSamples() + first, copied, part->GetSamples());
        }
        std::fill(part->GetSamples() + copied, part->GetSamples() + partSize, std::int16_t{0});
        bundle->GetItems().push_back(std::move(part));
    }
    return bundle;
}

bool AudioFrameMonoPCMSplitter::CanSplit(int kind) const
{
    return kind == MultimediaPipeline::DataKindMonoPCMFrame;
}

}  // namespace klmultimedia
