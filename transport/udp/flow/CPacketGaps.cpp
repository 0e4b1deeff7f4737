#include "transport/udp/flow/CPacketGaps.h"

#include <algorithm>

#include "transport/base/TransportClock.h"

namespace klasiolib
{

CPacketGaps::~CPacketGaps() = default;

PacketRange CPacketGaps::AddRange(std::uint32_t first, std::uint32_t last, std::uint8_t flags)
{
    const std::uint64_t now = NowMilliseconds();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_gaps.empty() || now < m_oldestRequestMs)
    {
        m_oldestRequestMs = now;
    }
    for (std::uint32_t number = first;; ++number)
    {
        m_gaps.emplace(number, Gap{number == first ? flags : std::uint8_t{0}, now});
        if (number == last)
        {
            break;
        }
    }
    return PacketRange{first, last};
}

bool CPacketGaps::Remove(std::uint32_t number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_gaps.erase(number) != 0;
}

UdpPacketNumber CPacketGaps::First() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_gaps.empty())
    {
        return std::nullopt;
    }
    return m_gaps.begin()->first;
}

bool CPacketGaps::Any() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_gaps.empty();
}

std::vector<PacketRange> CPacketGaps::TakeDueRanges(std::uint64_t ageMs,
                                                    const UdpPacketNumber& upTo)
{
    std::vector<PacketRange> ranges;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t now = NowMilliseconds();
    if (m_gaps.empty() || now - m_oldestRequestMs < ageMs)
    {
        return ranges;
    }
    const auto due = [&](const Gap& gap) { return now - gap.lastRequestMs >= ageMs; };
    // The oldest request among the gaps walked, after their new stamps; the
    // bound holds for the whole list only when the walk reached its end.
    std::uint64_t oldest = now;
    bool walkedAll = true;
    auto gap = m_gaps.begin();
    while (gap != m_gaps.end())
    {
        if (upTo && IsPacketNumberAfter(gap->first, *upTo))
        {
            walkedAll = false;
            break;
        }
        if (!due(gap->second))
        {
            oldest = std::min(oldest, gap->second.lastRequestMs);
            ++gap;
            continue;
        }
        PacketRange range{gap->first, gap->first};
        gap->second.lastRequestMs = now;
        ++gap;
        while (gap != m_gaps.end() && gap->first == range.last + 1 && due(gap->second) &&
               !(upTo && IsPacketNumberAfter(gap->first, *upTo)))
        {
            gap->second.lastRequestMs = now;
            range.last = gap->first;
            ++gap;
        }
        ranges.push_back(range);
    }
    if (walkedAll)
    {
        m_oldestRequestMs = oldest;
    }
    return ranges;
}

std::uint64_t CPacketGaps::NowMilliseconds() const
{
    return TransportClock::NowMilliseconds();
}

}  // namespace klasiolib
