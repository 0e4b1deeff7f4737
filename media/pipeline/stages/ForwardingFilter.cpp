#include "media/pipeline/stages/ForwardingFilter.h"

#include "media/pipeline/units/ControlData.h"

namespace MultimediaPipeline
{

void ForwardingFilter::Process(const DataPtr& unit)
{
    if (!unit)
    {
        return;
    }
    Inspect(unit);
    m_output.Push(unit);
}

void ForwardingFilter::Inspect(const DataPtr& unit)
{
    if (unit->GetKind() == DataKindSenderStatus)
    {
        m_senderActive = static_cast<const ControlDataSenderStatus&>(*unit).GetStatus() != 0;
    }
}

}  // namespace MultimediaPipeline
