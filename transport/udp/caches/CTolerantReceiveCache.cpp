/*
 * Collects datagrams until a group is whole, then hands it on one buffer at a time. DeliverOrCache
 * files the datagram, looks for the group around it and returns that group's first buffer. m_next
 * and m_limit mark what is left of it, which the caller draws with HasDeliverable and TakeNext.
 */
#include "transport/udp/caches/CTolerantReceiveCache.h"

#include <iterator>

namespace klasiolib
{

bool CTolerantReceiveCache::HasDeliverable() const
{
    // The count check covers a number that Trim has removed since the group was marked.
    return m_next && m_limit && m_entries.count(*m_next) != 0 &&
           !IsPacketNumberAfter(*m_next, *m_limit) && PriorityPermits();
}

UdpCmdBufferPtr CTolerantReceiveCache::TakeNext()
{
    if (!m_next)
    {
        return nullptr;
    }
    const auto entry = m_entries.find(*m_next);
    if (entry == m_entries.end())
    {
        return nullptr;
    }
    // After the last buffer m_next is unset, which ends the group: for 5 to 7 the calls yield 5,
    // 6, 7 and then null.
    if (!m_limit || *m_next == *m_limit || IsPacketNumberAfter(*m_next, *m_limit))
    {
        m_next.reset();
    }
    else
    {
        m_next = *m_next + 1;
    }
    m_lastDelivered = entry->first;
    UdpCmdBufferPtr buffer = entry->second.buffer;
    ExecuteSideEffects(*buffer);
    return buffer;
}

UdpCmdBufferPtr CTolerantReceiveCache::DeliverOrCache(const UdpCmdBufferPtr& buffer, bool)
{
    const UdpPacketNumber orderNumber = OrderNumberOf(*buffer);
    if (!orderNumber)
    {
        ExecuteSideEffects(*buffer);
        return buffer;
    }
    const std::uint32_t k = *orderNumber;
    const bool opens = buffer->TestFlag1();
    const bool closes = buffer->TestFlag2();
    if (opens && closes)
    {
        // A group by itself.
        if (PriorityPermits())
        {
            return buffer;
        }
        Add(k, buffer);
        m_next = k;
        m_limit = k;
        return nullptr;
    }
    if (opens)
    {
        m_groupStarts.insert(k);
    }
    else if (closes)
    {
        m_groupEnds.insert(k);
    }
    Add(k, buffer);

    // The latest start at or before k and the earliest end at or after it.
    auto start = m_groupStarts.upper_bound(k);
    auto end = m_groupEnds.lower_bound(k);
    if (start != m_groupStarts.begin() && end != m_groupEnds.end())
    {
        const std::uint32_t a = *std::prev(start);
        const std::uint32_t b = *end;
        const auto first = m_entries.find(a);
        const auto last = m_entries.find(b);
        // Keys are unique, so a distance of b - a means that no number is missing: with 10, 11 and
        // 13 held, 12 completes the group 10 to 13 at distance 3. The order check comes first
        // because std::distance needs the first entry not to lie behind the last.
        if (!IsPacketNumberAfter(a, b) && first != m_entries.end() && last != m_entries.end() &&
            static_cast<std::uint32_t>(std::distance(first, last)) == b - a)
        {
            // Set before the check, so that a group held back by priority can still be found later
            // through HasDeliverable.
            m_next = a;
            m_limit = b;
            if (HasDeliverable())
            {
                m_groupStarts.erase(a);
                m_groupEnds.erase(b);
                return TakeNext();
            }
        }
    }
    Trim();
    return nullptr;
}

void CTolerantReceiveCache::Trim()
{
    if (m_entries.size() < kTrimEntryCount)
    {
        return;
    }
    const std::uint32_t bound = m_entries.begin()->first + kTrimDistance;
    auto entry = m_entries.begin();
    // Up to and including the first cached number at or after the bound.
    while (entry != m_entries.end())
    {
        // Worked out before RemoveEntry invalidates the iterator. With 1 to 1025 held the bound is
        // 513, so 1 to 513 go and 512 entries remain.
        const bool reached = !IsPacketNumberAfter(bound, entry->first);
        entry = RemoveEntry(entry);
        if (reached)
        {
            break;
        }
    }
    if (m_entries.empty())
    {
        m_groupStarts.clear();
        m_groupEnds.clear();
        return;
    }
    const std::uint32_t newFirst = m_entries.begin()->first;
    // Marks older than the first held entry go too, as their groups can no longer become whole
    // from what is held.
    m_groupStarts.erase(m_groupStarts.begin(), m_groupStarts.lower_bound(newFirst));
    m_groupEnds.erase(m_groupEnds.begin(), m_groupEnds.lower_bound(newFirst));
}

}  // namespace klasiolib
