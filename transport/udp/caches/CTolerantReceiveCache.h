#pragma once

#include <set>

#include "transport/udp/caches/CUDPReceiveCache.h"

namespace klasiolib
{

// The receive cache of a stream of unnumbered datagrams: hands on complete
// groups (from a datagram flagged 0x01 to one flagged 0x02, every number
// between them present) and lets incomplete ones age out once 1025 entries
// are held. Handed-on entries stay until they age out. Runs on the
// connection's strand.
class CTolerantReceiveCache : public CUDPReceiveCache
{
public:
    static constexpr std::size_t kTrimEntryCount = 1025;
    static constexpr std::uint32_t kTrimDistance = 512;

    using CUDPReceiveCache::CUDPReceiveCache;

    bool HasDeliverable() const override;
    UdpCmdBufferPtr TakeNext() override;
    // The in-order hint is not used: groups are complete or not.
    UdpCmdBufferPtr DeliverOrCache(const UdpCmdBufferPtr& buffer, bool inOrder) override;

private:
    void Trim();

    std::set<std::uint32_t, SerialNumberLess> m_groupStarts;
    std::set<std::uint32_t, SerialNumberLess> m_groupEnds;
    UdpPacketNumber m_next;
    UdpPacketNumber m_limit;
};

}  // namespace klasiolib
