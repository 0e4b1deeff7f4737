#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "transport/udp/caches/CUDPReceiveCache.h"
#include "transport/udp/flow/UdpPacketNumber.h"

namespace klasiolib
{

// A range of consecutive packet numbers, last included.
struct PacketRange
{
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool operator==(const PacketRange& other) const
    {
        return first == other.first && last == other.last;
    }
};

// The packet numbers a loss control misses, each with the time of its last
// resend request, in serial order. Any thread (own mutex).
class CPacketGaps
{
public:
    virtual ~CPacketGaps();

    // Every number first … last becomes a gap requested now; numbers already
    // missing keep their entry. The caller bounds the range.
    PacketRange AddRange(std::uint32_t first, std::uint32_t last, std::uint8_t flags = 0);
    bool Remove(std::uint32_t number);
    UdpPacketNumber First() const;
    bool Any() const;
    // Ranges of consecutive gaps last requested at least `ageMs` ago (only
    // those not after `upTo` when given), in order; their time becomes now.
    std::vector<PacketRange> TakeDueRanges(std::uint64_t ageMs,
                                           const UdpPacketNumber& upTo = std::nullopt);

protected:
    // Milliseconds on the transport clock.
    virtual std::uint64_t NowMilliseconds() const;

private:
    struct Gap
    {
        std::uint8_t flags = 0;
        std::uint64_t lastRequestMs = 0;
    };

    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Gap, SerialNumberLess> m_gaps;
    // No gap was requested before this time: while it is younger than the
    // asked age, TakeDueRanges answers without walking the gaps (the loss
    // control asks with every datagram that arrives behind a gap).
    std::uint64_t m_oldestRequestMs = 0;
};

}  // namespace klasiolib
