#include "media/pipeline/stages/DelegatingFilter.h"

namespace MultimediaPipeline
{

DelegatingFilter::DelegatingFilter(std::shared_ptr<IProcessor> processor)
    : m_processor(std::move(processor))
{
}

void DelegatingFilter::Process(const DataPtr& unit)
{
    if (!m_processor)
    {
        return;
    }
    if (!m_output.IsSet())
    {
        m_output.Push(unit);  // dropped, and logged once
        return;
    }
    switch (unit->GetKind())
    {
        case DataKindReset:
            Reset();
            m_output.Push(unit);
            return;
        case DataKindSenderStatus:
            m_output.Push(unit);
            return;
        default:
            break;
    }
    if (auto result = m_processor->Process(unit))
    {
        m_output.Push(result);
    }
}

void DelegatingFilter::Reset()
{
    if (m_processor)
    {
        m_processor->Reset();
    }
}

}  // namespace MultimediaPipeline
