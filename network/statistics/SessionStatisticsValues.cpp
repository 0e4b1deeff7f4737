#include "network/statistics/SessionStatisticsValues.h"

#include "platform/process/SharedSlot.h"

namespace klnetwork
{
namespace
{

bool InRange(int row)
{
    return row >= 0 && row < SessionStatisticsValues::kRowCount;
}

klplatform::SharedSlot<SessionStatisticsValues> g_machineValues;

}  // namespace

void SessionStatisticsValues::SetValue(int row, std::int64_t value)
{
    if (!InRange(row))
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows[row].number = value;
}

void SessionStatisticsValues::SetText(int row, const std::wstring& text)
{
    if (!InRange(row))
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows[row].text = text;
}

bool SessionStatisticsValues::GetCell(int row, Cell& cell) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_rows.find(row);
    if (found == m_rows.end())
    {
        return false;
    }
    cell = found->second;
    return true;
}

std::shared_ptr<SessionStatisticsValues> GetMachineStatisticsValues()
{
    return g_machineValues.Get();
}

void SetMachineStatisticsValues(std::shared_ptr<SessionStatisticsValues> values)
{
    g_machineValues.Set(std::move(values));
}

}  // namespace klnetwork
