/*
 * Holds buffers by order number and releases each when its turn comes. DeliverOrCache returns a
 * buffer at once or stores it through Add; the caller then drains with HasDeliverable and
 * TakeNext, since one arrival can free several held buffers. Add registers the cache as pending
 * with the manager and RemoveEntry withdraws it when it is empty, which is how one stream holds
 * back another of lower priority.
 */
#include "transport/udp/caches/CUDPReceiveCache.h"

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/caches/CReceiveCacheManager.h"
#include "transport/udp/caches/ICCmdSpecificBehavior.h"

namespace klasiolib
{

CUDPReceiveCache::CUDPReceiveCache(std::shared_ptr<ICCmdSpecificBehavior> behaviour,
                                   std::weak_ptr<CReceiveCacheManager> manager)
    : m_behaviour(std::move(behaviour)), m_manager(std::move(manager))
{
}

CUDPReceiveCache::~CUDPReceiveCache() = default;

bool CUDPReceiveCache::HasDeliverable() const
{
    return !m_entries.empty() && PriorityPermits() &&
           m_entries.begin()->first == PacketNumberOnWire(m_lastDelivered) + 1;
}

UdpCmdBufferPtr CUDPReceiveCache::TakeNext()
{
    if (m_entries.empty())
    {
        return nullptr;
    }
    const std::uint32_t number = m_entries.begin()->first;
    UdpCmdBufferPtr buffer = m_entries.begin()->second.buffer;
    m_lastDelivered = number;
    ExecuteSideEffects(*buffer);
    // The side effects may have dropped entries before this one, never it;
    // its removal leaves its number as the last delivered.
    const auto taken = m_entries.find(number);
    if (taken != m_entries.end())
    {
        RemoveEntry(taken);
    }
    return buffer;
}

UdpCmdBufferPtr CUDPReceiveCache::DeliverOrCache(const UdpCmdBufferPtr& buffer, bool inOrder)
{
    const UdpPacketNumber orderNumber = OrderNumberOf(*buffer);
    if (!orderNumber)
    {
        // Nothing to order by (a wrapper cut short): handed on as it is.
        ExecuteSideEffects(*buffer);
        return buffer;
    }
    const std::uint32_t k = *orderNumber;
    // Before the first delivery the last delivered number counts as 0.
    const std::uint32_t expected = PacketNumberOnWire(m_lastDelivered) + 1;
    // The hint lets a stream open at any number, say 40, where otherwise only 1 would do.
    const bool next = k == expected || (!m_lastDelivered && inOrder);
    if (next)
    {
        if (!PriorityPermits())
        {
            Add(k, buffer);
            return nullptr;
        }
        // Nothing held comes before k, so it bypasses the map: with 7 delivered and 10 held, 8 is
        // returned here and 10 goes on waiting for 9. Otherwise, for example when k itself is
        // already held, the buffer goes through the map and the earliest entry is returned.
        if (m_entries.empty() || IsPacketNumberAfter(m_entries.begin()->first, k))
        {
            m_lastDelivered = k;
            ExecuteSideEffects(*buffer);
            return buffer;
        }
        Add(k, buffer);
        return TakeNext();
    }
    if (IsPacketNumberAfter(k, expected))
    {
        Add(k, buffer);
        return nullptr;
    }
    // A late or repeated number ends here, logged and dropped.
    klhelper::Log(klhelper::LogFormat(L"PLC - DeliverOrCache: localID=%1%, lastDelivered=%2%") % k %
                      PacketNumberOnWire(m_lastDelivered),
                  klhelper::LogLevelInfo);
    return nullptr;
}

void CUDPReceiveCache::Add(std::uint32_t orderNumber, const UdpCmdBufferPtr& buffer)
{
    // Stored with the entry because side effects can shrink the buffer: a protected one of 100
    // bytes is down to 91 when it is removed, and the total must still lose 100.
    const std::size_t heldSize = buffer->GetStreamBuf().Size();
    auto existing = m_entries.find(orderNumber);
    if (existing != m_entries.end())
    {
        m_cachedBytes -= existing->second.heldSize;
        existing->second = Entry{buffer, heldSize};
    }
    else
    {
        m_entries.emplace(orderNumber, Entry{buffer, heldSize});
    }
    m_cachedBytes += heldSize;
    if (m_behaviour)
    {
        // Called with the entry already in the map, so a restart that drops the earlier entries
        // does not empty the cache.
        m_behaviour->OnCCmdCached(*buffer);
    }
    if (auto manager = m_manager.lock())
    {
        manager->RegisterPending(this, Priority());
    }
    if (m_cachedBytes > kLoggedCacheBytes)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CUDPReceiveCache::Add(): (%1%|%2%) size of Cache is %3%") %
                PacketNumberOnWire(m_lastDelivered) % orderNumber % m_cachedBytes,
            klhelper::LogLevelWarning);
    }
}

std::size_t CUDPReceiveCache::DropUpTo(std::uint32_t n)
{
    std::size_t dropped = 0;
    auto entry = m_entries.begin();
    // The map is in serial order, so the loop can stop at the first entry that is not before n; n
    // itself stays.
    while (entry != m_entries.end() && IsPacketNumberAfter(n, entry->first))
    {
        entry = RemoveEntry(entry);
        ++dropped;
    }
    return dropped;
}

bool CUDPReceiveCache::PriorityPermits() const
{
    const auto manager = m_manager.lock();
    // Once the manager is gone nothing is permitted. Equal priority passes, so a cache's own
    // pending entries do not block it; while priority 1 is pending, caches of priority 0 wait.
    return manager && Priority() >= manager->GetHighestPendingPriority();
}

int CUDPReceiveCache::Priority() const
{
    return m_behaviour ? m_behaviour->GetPriority() : 0;
}

UdpPacketNumber CUDPReceiveCache::OrderNumberOf(const IUdpCmdBuffer& buffer) const
{
    return m_behaviour ? m_behaviour->GetOrderNumber(buffer) : std::nullopt;
}

void CUDPReceiveCache::ExecuteSideEffects(IUdpCmdBuffer& buffer)
{
    if (m_behaviour)
    {
        m_behaviour->ExecuteCCmdSideEffects(buffer);
    }
}

CUDPReceiveCache::Entries::iterator CUDPReceiveCache::RemoveEntry(Entries::iterator entry)
{
    m_cachedBytes -= entry->second.heldSize;
    // Dropped entries move this on as well as delivered ones, so the next expected number follows
    // the one removed.
    m_lastDelivered = entry->first;
    auto following = m_entries.erase(entry);
    if (m_entries.empty())
    {
        // Without this the manager would go on counting an empty cache and hold back those of
        // lower priority.
        if (auto manager = m_manager.lock())
        {
            manager->UnregisterPending(this, Priority());
        }
    }
    return following;
}

}  // namespace klasiolib
