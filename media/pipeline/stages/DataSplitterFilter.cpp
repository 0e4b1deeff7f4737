#include "media/pipeline/stages/DataSplitterFilter.h"

#include "media/pipeline/threads/Clock.h"

namespace MultimediaPipeline
{

std::shared_ptr<DataSplitterFilter> DataSplitterFilter::Create(std::uint32_t partCount)
{
    return std::shared_ptr<DataSplitterFilter>(new DataSplitterFilter(partCount));
}

void DataSplitterFilter::ConnectClock(const std::shared_ptr<Clock>& downstreamClock)
{
    downstreamClock->Connect(
        Clock::Slot([this](std::uint32_t tick, bool reset) { OnClockTick(tick, reset); })
            .track_foreign(weak_from_this()));
}

void DataSplitterFilter::Process(const DataPtr& unit)
{
    if (!m_splitter || !m_splitter->CanSplit(unit->GetKind()))
    {
        m_output.Push(unit);
        return;
    }
    const auto parts = m_splitter->Split(unit, m_partCount);
    if (!parts)
    {
        return;
    }
    const auto& items = parts->GetItems();
    for (std::size_t index = 0; index < items.size(); ++index)
    {
        const DataPtr& part = items[index];
        part->SetSequenceNumber(static_cast<std::int32_t>(
            index + static_cast<std::uint32_t>(unit->GetSequenceNumber()) * m_partCount));
        part->SetContentState(unit->GetContentState());
        part->SetTimeStamp(unit->GetTimeStamp());
        m_output.Push(part);
    }
}

void DataSplitterFilter::Reset()
{
    if (m_upstreamClock)
    {
        m_upstreamClock->Reset();
        m_tickCounter = 0;
    }
}

void DataSplitterFilter::OnClockTick(std::uint32_t, bool reset)
{
    if (!m_upstreamClock)
    {
        return;
    }
    if (reset)
    {
        m_upstreamClock->Reset();
        m_tickCounter = 1;
        m_upstreamClock->Tick(1);
    }
    else if (m_tickCounter++ == 0)
    {
        m_upstreamClock->Tick(1);
    }
    if (m_tickCounter == static_cast<std::int32_t>(m_partCount))
    {
        m_tickCounter = 0;
    }
}

}  // namespace MultimediaPipeline
