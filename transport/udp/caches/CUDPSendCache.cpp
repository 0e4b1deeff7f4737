/*
 * Keeps datagrams by packet number until they are acknowledged, so that they can be fetched again
 * singly or by range. Each entry records its size when added, and the running total decides
 * whether the cache is over its limit. The mutex guards both, and handlers are moved out of the
 * buffers under it but not run there.
 */
#include "transport/udp/caches/CUDPSendCache.h"

#include <string>

#include <boost/system/error_code.hpp>

#include "transport/udp/buffers/PeekStreamBuf.h"

namespace klasiolib
{

// A mutex cannot be copied, so the copy gets its own and only the other's is locked. Both caches
// point to the same buffers, so a handler taken through one is gone from the other.
CUDPSendCache::CUDPSendCache(const CUDPSendCache& other)
{
    std::lock_guard<std::mutex> lock(other.m_mutex);
    m_entries = other.m_entries;
    m_cachedBytes = other.m_cachedBytes;
}

void CUDPSendCache::Add(std::uint32_t packetNumber, const UdpCmdBufferPtr& buffer)
{
    const std::size_t size = buffer->GetStreamBuf().Size();
    std::lock_guard<std::mutex> lock(m_mutex);
    // emplace leaves an existing entry alone, so a reused number is replaced by hand: 60 bytes in
    // place of 100 lower the total by 40.
    auto [entry, inserted] = m_entries.emplace(packetNumber, Entry{buffer, size});
    if (!inserted)
    {
        m_cachedBytes -= entry->second.size;
        entry->second = Entry{buffer, size};
    }
    m_cachedBytes += size;
}

UdpCmdBufferPtr CUDPSendCache::Get(std::uint32_t packetNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto entry = m_entries.find(packetNumber);
    if (entry == m_entries.end())
    {
        // Throws instead of returning null, so a caller must be ready for a number that was
        // acknowledged already or never added.
        throw CUDPSendCacheException(
            kNotAvailableCode, "PLC - packet " + std::to_string(packetNumber) + " not available");
    }
    return entry->second.buffer;
}

std::vector<std::pair<std::uint32_t, UdpCmdBufferPtr>> CUDPSendCache::GetRange(
    std::uint32_t first, std::uint32_t last) const
{
    std::vector<std::pair<std::uint32_t, UdpCmdBufferPtr>> found;
    if (IsPacketNumberAfter(first, last))
    {
        return found;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both ends are included and gaps are skipped: with 4, 5 and 8 held, 5 to 9 gives 5 and 8.
    for (auto entry = m_entries.lower_bound(first);
         entry != m_entries.end() && !IsPacketNumberAfter(entry->first, last); ++entry)
    {
        found.emplace_back(entry->first, entry->second.buffer);
    }
    return found;
}

// The result is a snapshot with its own pointers, so later acknowledgements do not change it.
std::vector<std::pair<std::uint32_t, UdpCmdBufferPtr>> CUDPSendCache::GetEntries() const
{
    std::vector<std::pair<std::uint32_t, UdpCmdBufferPtr>> found;
    std::lock_guard<std::mutex> lock(m_mutex);
    found.reserve(m_entries.size());
    for (const auto& entry : m_entries)
    {
        found.emplace_back(entry.first, entry.second.buffer);
    }
    return found;
}

std::pair<std::uint32_t, UdpCmdBufferPtr> CUDPSendCache::GetFirst() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.empty())
    {
        // Callers test the pointer, not the number, since 0 can also be a key.
        return {0, nullptr};
    }
    return {m_entries.begin()->first, m_entries.begin()->second.buffer};
}

bool CUDPSendCache::Acknowledge(std::uint32_t n)
{
    std::vector<CompletionHandler> handlers;
    bool fellWithinLimit = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto entry = m_entries.begin();
        // Acknowledgement is cumulative: n and everything before it go.
        while (entry != m_entries.end() && !IsPacketNumberAfter(entry->first, n))
        {
            CompletionHandler& ack = entry->second.buffer->GetAckHandler();
            if (ack)
            {
                // Cleared as well as moved, since the buffer may still be held elsewhere and must
                // not offer its handler twice.
                handlers.push_back(std::move(ack));
                ack = nullptr;
            }
            entry = m_entries.erase(entry);
        }
        const std::uint64_t before = m_cachedBytes;
        m_cachedBytes = 0;
        for (const auto& remaining : m_entries)
        {
            m_cachedBytes += remaining.second.size;
        }
        // True just on the call that brings the total from above the limit down to it or below; a
        // total that was already within it gives false.
        fellWithinLimit = before > kSendCacheLimit && m_cachedBytes <= kSendCacheLimit;
    }
    // Posted outside the mutex: a handler may come back into the cache.
    PostCompletions(handlers, boost::system::error_code());
    return fellWithinLimit;
}

bool CUDPSendCache::IsOverLimit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A total exactly at the limit is still within it, which matches the test in Acknowledge.
    return m_cachedBytes > kSendCacheLimit;
}

std::uint64_t CUDPSendCache::GetCachedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cachedBytes;
}

std::size_t CUDPSendCache::GetEntryCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

// Takes the completion handlers (first) and the acknowledgement handlers (second) out of the held
// buffers. Entries and total stay as they are, and a second call finds only handlers set since.
// They are returned, not run, because the mutex is held here.
std::pair<std::vector<CompletionHandler>, std::vector<CompletionHandler>>
CUDPSendCache::CollectHandlers()
{
    std::pair<std::vector<CompletionHandler>, std::vector<CompletionHandler>> handlers;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [number, entry] : m_entries)
    {
        CompletionHandler& completion = entry.buffer->GetCompletionHandler();
        if (completion)
        {
            handlers.first.push_back(std::move(completion));
            completion = nullptr;
        }
        CompletionHandler& ack = entry.buffer->GetAckHandler();
        if (ack)
        {
            handlers.second.push_back(std::move(ack));
            ack = nullptr;
        }
    }
    return handlers;
}

}  // namespace klasiolib
