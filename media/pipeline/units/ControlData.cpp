#include "media/pipeline/units/ControlData.h"

namespace MultimediaPipeline
{

Data* ControlDataEndOfStream::Clone() const
{
    auto* clone = new ControlDataEndOfStream;
    clone->CopyFrom(*this);
    return clone;
}

Data* ControlDataEndOfStream::CreateEmpty() const
{
    return new ControlDataEndOfStream;
}

void ControlDataEndOfStream::CopyFrom(const Data&) {}

Data* ControlDataSenderStatus::Clone() const
{
    auto* clone = new ControlDataSenderStatus;
    clone->CopyFrom(*this);
    return clone;
}

Data* ControlDataSenderStatus::CreateEmpty() const
{
    return new ControlDataSenderStatus;
}

void ControlDataSenderStatus::CopyFrom(const Data& other)
{
    ControlData::CopyFrom(other);
    if (const auto* status = dynamic_cast<const ControlDataSenderStatus*>(&other))
    {
        m_status = status->m_status;
    }
}

Data* ControlDataReset::Clone() const
{
    auto* clone = new ControlDataReset(m_flag);
    clone->CopyFrom(*this);
    return clone;
}

Data* ControlDataReset::CreateEmpty() const
{
    return new ControlDataReset(m_flag);
}

void ControlDataReset::CopyFrom(const Data& other)
{
    ControlData::CopyFrom(other);
    if (const auto* reset = dynamic_cast<const ControlDataReset*>(&other))
    {
        m_flag = reset->m_flag;
    }
}

}  // namespace MultimediaPipeline
