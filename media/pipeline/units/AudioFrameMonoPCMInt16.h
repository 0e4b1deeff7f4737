#pragma once

#include <cstdint>
#include <memory>

#include "media/voip/AudioFrame.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace klmultimedia
{

// One frame of signed 16-bit mono samples, as capture, the decoders and the
// splitters make them. The samples are not cleared at construction.
class AudioFrameMonoPCMInt16 : public AudioFrame
{
public:
    // The format follows from rate and count: 160 samples at 16 kHz are a
    // 10-ms frame. A negative count throws.
    AudioFrameMonoPCMInt16(std::int32_t sampleRate, std::int32_t sampleCount);
    // As many samples as the format has per frame; its channel count is not used.
    explicit AudioFrameMonoPCMInt16(const DataTypeAudioFramePCM& format);

    const MultimediaPipeline::DataType& GetDataType() const override { return m_format; }
    const DataTypeAudioFramePCM& GetFormat() const { return m_format; }
    int GetKind() const override { return MultimediaPipeline::DataKindMonoPCMFrame; }
    MultimediaPipeline::Data* Clone() const override;
    MultimediaPipeline::Data* CreateEmpty() const override;
    // The frame fields, then the samples: at most as many as the other frame
    // holds, the rest of this frame zero-filled.
    void CopyFrom(const MultimediaPipeline::Data& other) override;

    std::int32_t GetSampleCount() const { return m_sampleCount; }
    std::int16_t* GetSamples() const { return m_samples.get(); }
    std::uint32_t GetSampleRate() const { return m_format.GetSampleRate(); }

private:
    std::int32_t m_sampleCount;
    std::shared_ptr<std::int16_t[]> m_samples;
    DataTypeAudioFramePCM m_format;
};

}  // namespace klmultimedia
