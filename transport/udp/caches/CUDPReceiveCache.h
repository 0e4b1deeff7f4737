#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/flow/UdpPacketNumber.h"

namespace klasiolib
{

class CReceiveCacheManager;
class ICCmdSpecificBehavior;

// Serial order of order numbers, for the maps of the caches.
struct SerialNumberLess
{
    bool operator()(std::uint32_t a, std::uint32_t b) const { return IsPacketNumberAfter(b, a); }
};

// The strict receive cache of one stream: hands buffers on in the order of
// their order number, one after another, holding those that came early.
// A missing number blocks the stream until it arrives (or a data-stream
// restart drops what is before it). Runs on the connection's strand.
class CUDPReceiveCache : public std::enable_shared_from_this<CUDPReceiveCache>
{
public:
    // Above this many cached bytes each addition is logged.
    static constexpr std::uint64_t kLoggedCacheBytes = 0x200000;
    // Above this many the cache is over its limit: its connection ends the
    // carrier (a blocked stream must not take the process's memory).
    static constexpr std::uint64_t kEndingCacheBytes = 16 * 1024 * 1024;

    CUDPReceiveCache(std::shared_ptr<ICCmdSpecificBehavior> behaviour,
                     std::weak_ptr<CReceiveCacheManager> manager);
    virtual ~CUDPReceiveCache();
    CUDPReceiveCache(const CUDPReceiveCache&) = delete;
    CUDPReceiveCache& operator=(const CUDPReceiveCache&) = delete;

    virtual bool HasDeliverable() const;
    // The first cached buffer, side effects done; callers ask HasDeliverable
    // first (null when there is nothing).
    virtual UdpCmdBufferPtr TakeNext();
    // The buffer when it (or an earlier cached one) is next, else none; the
    // buffer is cached or dropped. `inOrder`: the loss control saw it arrive
    // in packet order, which lets the first buffer of a stream through.
    virtual UdpCmdBufferPtr DeliverOrCache(const UdpCmdBufferPtr& buffer, bool inOrder);

    void Add(std::uint32_t orderNumber, const UdpCmdBufferPtr& buffer);
    // Removes, without handing on, every entry numbered before n.
    std::size_t DropUpTo(std::uint32_t n);

    const UdpPacketNumber& GetLastDelivered() const { return m_lastDelivered; }
    void SetLastDelivered(const UdpPacketNumber& number) { m_lastDelivered = number; }
    std::uint64_t GetCachedBytes() const { return m_cachedBytes; }
    std::size_t GetEntryCount() const { return m_entries.size(); }
    bool IsOverLimit() const { return m_cachedBytes > kEndingCacheBytes; }
    const std::shared_ptr<ICCmdSpecificBehavior>& GetBehaviour() const { return m_behaviour; }

protected:
    struct Entry
    {
        UdpCmdBufferPtr buffer;
        std::size_t heldSize = 0;
    };
    using Entries = std::map<std::uint32_t, Entry, SerialNumberLess>;

    // Its behaviour's priority is at least the highest pending one.
    bool PriorityPermits() const;
    int Priority() const;
    UdpPacketNumber OrderNumberOf(const IUdpCmdBuffer& buffer) const;
    void ExecuteSideEffects(IUdpCmdBuffer& buffer);
    Entries::iterator RemoveEntry(Entries::iterator entry);

    Entries m_entries;
    UdpPacketNumber m_lastDelivered;

private:
    std::shared_ptr<ICCmdSpecificBehavior> m_behaviour;
    std::weak_ptr<CReceiveCacheManager> m_manager;
    std::uint64_t m_cachedBytes = 0;
};

}  // namespace klasiolib
