#pragma once

#include "media/pipeline/stages/IFilter.h"

namespace klmultimedia
{

// Adds the frames of one mixing period (a fusion bundle, one frame per
// speaking participant) into one frame of the first frame's format, stamped
// with the bundle's time and number. The sum saturates at the 16-bit limits:
// a wrapped sample would be a loud click. A frame shorter than the first
// adds only the samples it has; a longer one adds no more than the first
// frame holds. Units that are not bundles pass unchanged; an empty bundle is
// logged and dropped; a bundle whose first frame holds no samples passes
// unchanged (the sink ignores it).
//
// Stateless: any thread, no lock.
class AudioMixerProcessor : public MultimediaPipeline::IProcessor
{
public:
    MultimediaPipeline::DataPtr Process(const MultimediaPipeline::DataPtr& unit) override;
    void Reset() override {}
};

}  // namespace klmultimedia
