#pragma once

#include <cstdint>
#include <memory>

#include "media/voip/AudioFrame.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace klmultimedia
{

// One frame of signed 16-bit samples for any number of channels, interleaved
// (every channel's sample of one instant, then the next instant), in the
// fixed format given at construction. The samples are not cleared.
//
// Stages must not duplicate these frames: Clone and CreateEmpty throw
// klhelper::CException, and CopyFrom copies only the frame fields, not the
// samples.
class AudioFramePCMInt16 : public AudioFrame
{
public:
    explicit AudioFramePCMInt16(const DataTypeAudioFramePCM& format);

    const MultimediaPipeline::DataType& GetDataType() const override { return m_format; }
    const DataTypeAudioFramePCM& GetFormat() const { return m_format; }
    int GetKind() const override { return MultimediaPipeline::DataKindPCMFrame; }
    MultimediaPipeline::Data* Clone() const override;
    MultimediaPipeline::Data* CreateEmpty() const override;

    // Samples per frame times channels.
    std::int32_t GetSampleCount() const { return m_sampleCount; }
    std::int16_t* GetSamples() const { return m_samples.get(); }

private:
    DataTypeAudioFramePCM m_format;
    std::int32_t m_sampleCount;
    std::shared_ptr<std::int16_t[]> m_samples;
};

}  // namespace klmultimedia
