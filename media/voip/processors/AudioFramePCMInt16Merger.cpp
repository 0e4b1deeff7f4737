/*
 * Gathers the mono frames of a bundle, then lays their samples end to end in one new frame. The
 * part count and the first frame alone set the output size, so a bundle that is short of frames
 * still gives a full-length result.
 */
#include "media/voip/processors/AudioFramePCMInt16Merger.h"

#include <algorithm>
#include <vector>

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"

namespace klmultimedia
{

std::shared_ptr<MultimediaPipeline::Data> AudioFramePCMInt16Merger::Merge(
    const std::shared_ptr<MultimediaPipeline::FusionData>& bundle, unsigned partCount)
{
    // Plain pointers are enough, as the bundle keeps the frames alive during the call. Null
    // members fail the cast and are skipped.
    std::vector<const AudioFrameMonoPCMInt16*> frames;
    if (bundle)
    {
        for (const auto& item : bundle->GetItems())
        {
            if (const auto* frame = dynamic_cast<const AudioFrameMonoPCMInt16*>(item.get()))
            {
                frames.push_back(frame);
            }
        }
    }
    if (frames.empty())
    {
        auto empty = std::make_shared<AudioFrameMonoPCMInt16>(0, 0);
        if (bundle)
        {
            empty->SetTimeStamp(bundle->GetTimeStamp());
            empty->SetSequenceNumber(bundle->GetSequenceNumber());
        }
        return empty;
    }
    // Three parts of 320 samples make 960; if only two frames came, the last 320 stay silent.
    const std::int32_t total =
        static_cast<std::int32_t>(partCount) * frames.front()->GetSampleCount();
    auto merged = std::make_shared<AudioFrameMonoPCMInt16>(
        static_cast<std::int32_t>(frames.front()->GetSampleRate()), total);
    std::int32_t filled = 0;
    for (const AudioFrameMonoPCMInt16* frame : frames)
    {
        // Drops to 0 once the merged frame is full, so surplus frames add nothing and an overlong
        // one is cut.
        const std::int32_t copied = std::min(frame->GetSampleCount(), total - filled);
        std::copy_n(frame->GetSamples(), copied, merged->GetSamples() + filled);
        filled += copied;
    }
    std::fill(merged->GetSamples() + filled, merged->GetSamples() + total, std::int16_t{0});
    merged->SetTimeStamp(bundle->GetTimeStamp());
    merged->SetSequenceNumber(bundle->GetSequenceNumber());
    return merged;
}

bool AudioFramePCMInt16Merger::CanMerge(int kind) const
{
    return kind == MultimediaPipeline::DataKindMonoPCMFrame;
}

}  // namespace klmultimedia
