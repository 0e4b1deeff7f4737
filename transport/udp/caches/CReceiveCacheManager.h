#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "transport/udp/buffers/IUdpCmdBuffer.h"

namespace klasiolib
{

class CUDPReceiveCache;

// The receive caches of one loss control, one per stream (protected
// commands, each data stream, the rest), made on a stream's first datagram.
// While a cache of a higher priority holds entries, caches of a lower one
// hand nothing on. Must be owned by a shared pointer. Used on the
// connection's strand; the pending registry has its own mutex.
class CReceiveCacheManager : public std::enable_shared_from_this<CReceiveCacheManager>
{
public:
    CReceiveCacheManager();
    ~CReceiveCacheManager();
    CReceiveCacheManager(const CReceiveCacheManager&) = delete;
    CReceiveCacheManager& operator=(const CReceiveCacheManager&) = delete;

    // -1 for protected commands, the stream ID for a data stream, else 0.
    // Throws klhelper::CCmdDataStreamException for a data-stream datagram
    // too short for its header.
    static std::int64_t GetStreamKey(const IUdpCmdBuffer& buffer);

    // The buffer's stream cache, made on first use: tolerant when the
    // buffer is unnumbered, else strict. Throws as GetStreamKey.
    std::shared_ptr<CUDPReceiveCache> GetCache(const IUdpCmdBuffer& buffer);
    // The first cache in stream-key order with something to hand on.
    std::shared_ptr<CUDPReceiveCache> FindReady() const;
    // A strict cache has grown past its limit: the carrier must end.
    bool IsOverLimit() const;

    void RegisterPending(const CUDPReceiveCache* cache, int priority);
    void UnregisterPending(const CUDPReceiveCache* cache, int priority);
    int GetHighestPendingPriority() const { return m_highestPending.load(); }

private:
    std::shared_ptr<CUDPReceiveCache> CreateCache(const IUdpCmdBuffer& buffer);
    void RecomputeHighestLocked();

    std::map<std::int64_t, std::shared_ptr<CUDPReceiveCache>> m_caches;
    std::mutex m_pendingMutex;
    std::map<int, std::set<const CUDPReceiveCache*>> m_pending;
    std::atomic<int> m_highestPending{0};
};

}  // namespace klasiolib
