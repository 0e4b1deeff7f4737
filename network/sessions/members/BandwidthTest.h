#pragma once

#include <cstdint>

#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// The session's last end-to-end capacity (kbit/s) and round-trip time
// (microseconds), which the statistics read at the session's end, and the
// receiver of the router's figures of the partners (type 9, class 8), which
// go to the default carrier's estimator.
//
// Threads: the I/O worker; the figures are plain values.
class BandwidthTest : public KLSessionInformationMember
{
public:
    static constexpr std::uint8_t kRouterResultsType = 9;

    using KLSessionInformationMember::KLSessionInformationMember;

    // Parameter 100 the capacities, 102 the round-trip times. Dropped while
    // the session has no default carrier or it has no estimator; a list that
    // cannot be read drops the rest of the command (logged).
    void Received_RouterBandwidthResults(const klhelper::BCommand& command);

    void SetCapacity(std::int32_t capacity) { m_capacity = capacity; }
    std::int32_t GetCapacity() const { return m_capacity; }
    void SetRoundTripTime(std::uint32_t microseconds) { m_roundTripTime = microseconds; }
    std::uint32_t GetRoundTripTime() const { return m_roundTripTime; }

private:
    std::uint32_t m_roundTripTime = 0;
    std::int32_t m_capacity = 0;
};

}  // namespace klnetwork
