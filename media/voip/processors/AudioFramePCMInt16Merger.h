#pragma once

#include "media/pipeline/stages/IDataSplitter.h"

namespace klmultimedia
{

// Joins a bundle of mono frames into one frame of part count times the first
// frame's samples (the larger frames of the older voice encoder). Stateless;
// any thread.
class AudioFramePCMInt16Merger : public MultimediaPipeline::IDataMerger
{
public:
    // The frames' samples one after the other, at most as many as the merged
    // frame holds, the rest silent; the first frame's rate, the bundle's time
    // stamp and sequence number. An empty bundle gives a frame of rate 0 and
    // no samples. Members that are not mono frames are left out.
    std::shared_ptr<MultimediaPipeline::Data> Merge(
        const std::shared_ptr<MultimediaPipeline::FusionData>& bundle, unsigned partCount) override;
    bool CanMerge(int kind) const override;
};

}  // namespace klmultimedia
