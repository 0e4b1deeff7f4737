#pragma once

#include "media/pipeline/stages/IFilter.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace klmultimedia
{

// Makes stereo frames of the output format from mono frames (each sample to
// both channels) and passes stereo frames as they are, for the playback of
// received remote audio. Any other pair of channel counts is logged for
// every frame and dropped, as is a unit that is no PCM frame. Stateless
// apart from the format; runs behind its pipe.
class AudioPCMToStereoProcessor : public MultimediaPipeline::IProcessor
{
public:
    explicit AudioPCMToStereoProcessor(const DataTypeAudioFramePCM& outputFormat);

    MultimediaPipeline::DataPtr Process(const MultimediaPipeline::DataPtr& unit) override;
    void Reset() override {}

private:
    MultimediaPipeline::DataPtr ToStereo(const MultimediaPipeline::Data& unit,
                                         const std::int16_t* samples,
                                         std::int32_t sampleCount) const;

    DataTypeAudioFramePCM m_outputFormat;
};

}  // namespace klmultimedia
