/*
 * Maps a datagram to the receive cache of its stream. Caches that hold entries register here under
 * their priority, and the highest registered one is kept in an atomic that the caches read before
 * they hand anything on. FindReady then leads a caller to entries that have become deliverable.
 */
#include "transport/udp/caches/CReceiveCacheManager.h"

#include "core/wire/CommandTypes.h"
#include "transport/udp/caches/CSpecificBehaviorDataStream.h"
#include "transport/udp/caches/CSpecificBehaviorProtected.h"
#include "transport/udp/caches/CTolerantReceiveCache.h"

namespace klasiolib
{

CReceiveCacheManager::CReceiveCacheManager() = default;
CReceiveCacheManager::~CReceiveCacheManager() = default;

// The key is 64 bits wide so that no unsigned 32-bit stream ID can meet the -1: ID 0xFFFFFFFF
// becomes 4294967295.
std::int64_t CReceiveCacheManager::GetStreamKey(const IUdpCmdBuffer& buffer)
{
    switch (buffer.GetCCmdType())
    {
        case klhelper::CMD_UDP_PROTECTEDCCOMMAND:
            return -1;
        case klhelper::CMD_DATA_STREAM:
            return CSpecificBehaviorDataStream::StreamID(buffer);
        default:
            return 0;
    }
}

std::shared_ptr<CUDPReceiveCache> CReceiveCacheManager::GetCache(const IUdpCmdBuffer& buffer)
{
    const std::int64_t key = GetStreamKey(buffer);
    auto found = m_caches.find(key);
    if (found != m_caches.end())
    {
        return found->second;
    }
    // The first datagram of a key fixes the kind of cache; later ones share it whatever their own
    // IsUnnumbered says.
    auto cache = CreateCache(buffer);
    m_caches.emplace(key, cache);
    return cache;
}

std::shared_ptr<CUDPReceiveCache> CReceiveCacheManager::CreateCache(const IUdpCmdBuffer& buffer)
{
    std::shared_ptr<ICCmdSpecificBehavior> behaviour;
    std::shared_ptr<CSpecificBehaviorDataStream> dataStream;
    switch (buffer.GetCCmdType())
    {
        case klhelper::CMD_UDP_PROTECTEDCCOMMAND:
            behaviour = std::make_shared<CSpecificBehaviorProtected>();
            break;
        case klhelper::CMD_DATA_STREAM:
            dataStream = std::make_shared<CSpecificBehaviorDataStream>();
            behaviour = dataStream;
            break;
        // Without a behaviour the cache has priority 0 and no order numbers, so it hands each
        // buffer straight back.
        default:
            break;
    }
    std::shared_ptr<CUDPReceiveCache> cache;
    if (buffer.IsUnnumbered())
    {
        cache = std::make_shared<CTolerantReceiveCache>(behaviour, weak_from_this());
    }
    else
    {
        cache = std::make_shared<CUDPReceiveCache>(behaviour, weak_from_this());
    }
    // Set only now because the cache takes the behaviour in its constructor; the link back is
    // weak, so the two do not keep each other alive.
    if (dataStream)
    {
        dataStream->SetCache(cache);
    }
    return cache;
}

std::shared_ptr<CUDPReceiveCache> CReceiveCacheManager::FindReady() const
{
    for (const auto& [key, cache] : m_caches)
    {
        if (cache->HasDeliverable())
        {
            return cache;
        }
    }
    return nullptr;
}

bool CReceiveCacheManager::IsOverLimit() const
{
    for (const auto& [key, cache] : m_caches)
    {
        if (cache->IsOverLimit())
        {
            return true;
        }
    }
    return false;
}

void CReceiveCacheManager::RegisterPending(const CUDPReceiveCache* cache, int priority)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending[priority].insert(cache);
    RecomputeHighestLocked();
}

void CReceiveCacheManager::UnregisterPending(const CUDPReceiveCache* cache, int priority)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    auto entry = m_pending.find(priority);
    if (entry != m_pending.end())
    {
        entry->second.erase(cache);
        // An empty set left behind would still count as the highest priority and hold back lower
        // caches.
        if (entry->second.empty())
        {
            m_pending.erase(entry);
        }
    }
    RecomputeHighestLocked();
}

void CReceiveCacheManager::RecomputeHighestLocked()
{
    // The last key is the greatest. The 0 for an empty registry holds nothing back, as the
    // behaviours' priorities are 0 and 1.
    m_highestPending = m_pending.empty() ? 0 : m_pending.rbegin()->first;
}

}  // namespace klasiolib
