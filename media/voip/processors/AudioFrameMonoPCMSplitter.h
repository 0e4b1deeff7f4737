#pragma once

#include "media/pipeline/stages/IDataSplitter.h"

namespace klmultimedia
{

// Cuts a mono frame into equal parts (the receive pipeline's frames of a
// decoder that makes larger frames than the mixer takes). The parts carry
// no time stamp, state or sequence number: the splitter filter gives them
// the frame's. Stateless; any thread.
class AudioFrameMonoPCMSplitter : public MultimediaPipeline::IDataSplitter
{
public:
    // Parts of (samples per frame of the frame's format) / partCount samples;
    // a remainder is dropped. The samples of a frame that carries no data
    // (its state is not 1) are not copied: its parts are silent. Anything but
    // a mono frame, or a part count of 0, gives an empty bundle.
    std::shared_ptr<MultimediaPipeline::FusionData> Split(
        const std::shared_ptr<MultimediaPipeline::Data>& unit, unsigned partCount) override;
    bool CanSplit(int kind) const override;
};

}  // namespace klmultimedia
