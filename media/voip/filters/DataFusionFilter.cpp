#include "media/voip/filters/DataFusionFilter.h"

#include "media/pipeline/units/ControlData.h"
#include "media/pipeline/units/FusionData.h"

namespace MultimediaPipeline
{

DataFusionFilter::DataFusionFilter(std::unique_ptr<IDataMerger> merger, std::uint32_t fusionSize)
    : m_fusionSize(fusionSize), m_merger(std::move(merger))
{
}

void DataFusionFilter::Process(const DataPtr& unit)
{
    if (unit->GetKind() == DataKindSenderStatus &&
        static_cast<const ControlDataSenderStatus&>(*unit).GetStatus() == 0)
    {
        Flush();
    }
    if (m_merger && m_merger->CanMerge(unit->GetKind()))
    {
        m_collected.push_back(unit);
        if (m_collected.size() >= m_fusionSize)
        {
            Flush();
        }
        return;
    }
    m_output.Push(unit);
}

void DataFusionFilter::Flush()
{
    if (m_collected.empty())
    {
        return;
    }
    auto bundle = std::make_shared<FusionData>(m_collected);
    bundle->SetTimeStamp(m_collected.front()->GetTimeStamp());
    m_collected.clear();
    if (auto merged = m_merger->Merge(bundle, m_fusionSize))
    {
        m_output.Push(merged);
    }
}

}  // namespace MultimediaPipeline
