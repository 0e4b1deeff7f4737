#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/errors/CException.h"
#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/caches/CUDPReceiveCache.h"

namespace klasiolib
{

// Thrown by CUDPSendCache::Get for a number that is not cached (code 6).
class CUDPSendCacheException : public klhelper::CException
{
public:
    using klhelper::CException::CException;
};

// The sent datagrams of a numbered UDP connection that the peer has not yet
// acknowledged, by packet number in serial order, kept for resending and for
// handing over to the next carrier. An entry's size is the bytes held in its
// buffer's stream buffer. Any thread (own mutex); acknowledgement handlers
// are posted to the I/O service once their entries are removed, never run
// under the mutex.
class CUDPSendCache
{
public:
    // Over this many cached bytes the flow control holds back new datagrams.
    static constexpr std::uint64_t kSendCacheLimit = 40960;
    static constexpr int kNotAvailableCode = 6;

    CUDPSendCache() = default;
    // The same entries and byte count (the buffers are shared).
    CUDPSendCache(const CUDPSendCache& other);
    CUDPSendCache& operator=(const CUDPSendCache&) = delete;

    void Add(std::uint32_t packetNumber, const UdpCmdBufferPtr& buffer);
    // Throws CUDPSendCacheException ("PLC - packet <n> not available", 6).
    UdpCmdBufferPtr Get(std::uint32_t packetNumber) const;
    // The cached entries numbered first … last, in order; the walk is over
    // the entries, not over the numbers of the range.
    std::vector<std::pair<std::uint32_t, UdpCmdBufferPtr>> GetRange(std::uint32_t first,
                                                                    std::uint32_t last) const;
    // Every cached entry, in packet order.
    std::vector<std::pair<std::uint32_t, UdpCmdBufferPtr>> GetEntries() const;
    // The entry with the lowest number; a null buffer when empty.
    std::pair<std::uint32_t, UdpCmdBufferPtr> GetFirst() const;
    // Releases every entry up to and including n, posting each one's
    // acknowledgement handler with success; true when the cache has just
    // fallen from over its limit to within it.
    bool Acknowledge(std::uint32_t n);
    bool IsOverLimit() const;
    std::uint64_t GetCachedBytes() const;
    std::size_t GetEntryCount() const;
    // The completion and the acknowledgement handlers of the cached buffers,
    // in packet order, moved out of the buffers (each runs once: by whoever
    // takes them).
    std::pair<std::vector<CompletionHandler>, std::vector<CompletionHandler>> CollectHandlers();

private:
    struct Entry
    {
        UdpCmdBufferPtr buffer;
        std::size_t size = 0;
    };

    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Entry, SerialNumberLess> m_entries;
    std::uint64_t m_cachedBytes = 0;
};

}  // namespace klasiolib
