#pragma once

#include <cstdint>

#include "media/pipeline/units/ControlData.h"

namespace klmultimedia
{

// A sender's channel went silent: the unit's sequence number is the last one
// the sender sent before. Consumers treat it like a sender status 0.
class ControlDataMuteChannel : public MultimediaPipeline::ControlData
{
public:
    explicit ControlDataMuteChannel(std::int32_t lastSequenceNumber)
    {
        SetSequenceNumber(lastSequenceNumber);
    }

    int GetKind() const override { return MultimediaPipeline::DataKindMuteChannel; }
    MultimediaPipeline::Data* Clone() const override
    {
        auto* clone = new ControlDataMuteChannel(GetSequenceNumber());
        clone->CopyFrom(*this);
        return clone;
    }
    // Keeps the sequence number, which is what the unit says.
    MultimediaPipeline::Data* CreateEmpty() const override
    {
        return new ControlDataMuteChannel(GetSequenceNumber());
    }
};

}  // namespace klmultimedia
