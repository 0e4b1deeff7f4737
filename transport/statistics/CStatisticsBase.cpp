#include "transport/statistics/CStatisticsBase.h"

namespace klasiolib
{

CStatisticsBase::CStatisticsBase(std::uint32_t groupCount, std::uint32_t valueCount,
                                 std::uint32_t /*seriesCount*/)
    : m_groups(groupCount), m_values(valueCount)
{
    // Series are part of the table's shape, but no operation here reads or
    // writes them and the transport asks for none.
}

CStatisticsBase::~CStatisticsBase() = default;

void CStatisticsBase::AddToGroup(std::uint32_t group, std::uint64_t amount)
{
    if (amount != 0)
    {
        m_groups[group].totals[0].fetch_add(amount);
    }
}

std::uint64_t CStatisticsBase::GetGroupTotal(std::uint32_t group) const
{
    return m_groups[group].totals[0].load();
}

std::uint64_t CStatisticsBase::GetGroupValue(std::uint32_t index, std::uint32_t group) const
{
    return m_groups[group].derived[index].load();
}

void CStatisticsBase::CountInLinkedGroup(std::uint32_t link, std::uint64_t amount)
{
    if (link < m_groups.size())
    {
        m_groups[link].totals[0].fetch_add(amount);
    }
}

void CStatisticsBase::AddToValue(std::uint32_t value, std::uint64_t amount)
{
    if (amount == 0)
    {
        return;
    }
    m_values[value].value.fetch_add(amount);
    CountInLinkedGroup(m_values[value].incrementLink, amount);
}

void CStatisticsBase::SubtractFromValue(std::uint32_t value, std::uint64_t amount)
{
    if (amount == 0)
    {
        return;
    }
    m_values[value].value.fetch_sub(amount);
    CountInLinkedGroup(m_values[value].decrementLink, amount);
}

std::uint64_t CStatisticsBase::IncrementValue(std::uint32_t value)
{
    CountInLinkedGroup(m_values[value].incrementLink, 1);
    return m_values[value].value.fetch_add(1) + 1;
}

std::uint64_t CStatisticsBase::DecrementValue(std::uint32_t value)
{
    CountInLinkedGroup(m_values[value].decrementLink, 1);
    return m_values[value].value.fetch_sub(1) - 1;
}

std::uint64_t CStatisticsBase::GetValue(std::uint32_t value) const
{
    return m_values[value].value.load();
}

void CStatisticsBase::SetLinks(std::uint32_t value, std::uint32_t incrementGroup,
                               std::uint32_t decrementGroup)
{
    m_values[value].incrementLink = incrementGroup;
    m_values[value].decrementLink = decrementGroup;
}

CStatisticsBaseScope::CStatisticsBaseScope(std::shared_ptr<CStatisticsBase> statistics,
                                           std::uint32_t value, std::uint64_t amount)
    : m_statistics(std::move(statistics)), m_value(value), m_amount(amount)
{
    if (m_statistics)
    {
        m_statistics->AddToValue(m_value, m_amount);
    }
}

CStatisticsBaseScope::~CStatisticsBaseScope()
{
    if (m_statistics)
    {
        m_statistics->SubtractFromValue(m_value, m_amount);
    }
}

}  // namespace klasiolib
