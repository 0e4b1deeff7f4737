#pragma once

#include "media/pipeline/stages/PipeInputPort.h"
#include "media/voip/jitter/IJitterBuffer.h"

namespace klmultimedia
{

// A pipeline unit as the payload a jitter buffer holds.
class PipelineJitterBufferPacketData : public IJitterBufferPacketData
{
public:
    explicit PipelineJitterBufferPacketData(MultimediaPipeline::DataPtr unit)
        : m_unit(std::move(unit))
    {
    }
    const MultimediaPipeline::DataPtr& GetUnit() const { return m_unit; }

private:
    MultimediaPipeline::DataPtr m_unit;
};

}  // namespace klmultimedia
