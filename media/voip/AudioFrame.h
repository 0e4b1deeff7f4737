#pragma once

#include <cstdint>

#include "media/pipeline/units/Data.h"
#include "media/statistics/OptionalValue.h"

namespace klmultimedia
{

// Base of the audio-frame units: adds the loss flag (an encoded frame that
// stands in for the missing packet before it, rebuilt by the decoder from
// this packet's redundancy) and the optional gain of the noise gate.
class AudioFrame : public MultimediaPipeline::Data
{
public:
    void CopyFrom(const MultimediaPipeline::Data& other) override;

    std::int32_t GetLossFlag() const { return m_lossFlag; }
    void SetLossFlag(std::int32_t flag) { m_lossFlag = flag; }
    const OptionalValue<float>& GetGain() const { return m_gain; }
    void SetGain(const OptionalValue<float>& gain) { m_gain = gain; }

private:
    std::int32_t m_lossFlag = 0;
    OptionalValue<float> m_gain;
};

}  // namespace klmultimedia
