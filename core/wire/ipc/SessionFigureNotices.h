#pragma once

#include <cstdint>

namespace klhelper
{
// The figures of a running session that the network side and the interface
// exchange (class session manager). The session travels in the link's own
// session parameter (252).

// The network side's traffic report to the interface and the desktop
// process, once a second (type 12).
namespace sessiontraffic
{
constexpr std::uint8_t kType = 12;
constexpr std::uint8_t kClass = 2;

// The bytes sent and received over the session's carriers (8 bytes each).
constexpr std::uint8_t kBytesSent = 1;
constexpr std::uint8_t kBytesReceived = 2;
// The carriers in use, as text.
constexpr std::uint8_t kCarriers = 3;
// The partner's three codes; the interface takes each that is present, the
// network side sends none.
constexpr std::uint8_t kPartnerCodeFirst = 4;
constexpr std::uint8_t kPartnerCodeSecond = 5;
constexpr std::uint8_t kPartnerCodeThird = 10;
// One byte: a LAN session.
constexpr std::uint8_t kLan = 6;
// The maximum session duration in seconds.
constexpr std::uint8_t kMaxDuration = 7;
constexpr std::uint8_t kSessionGuid = 8;
constexpr std::uint8_t kPartnerSessionGuid = 9;
// One byte, only on a LAN session or over the direct UDP carrier: the
// partner's address on the default carrier is a private one.
constexpr std::uint8_t kPrivateAddress = 11;
}  // namespace sessiontraffic

// The interface's statistics value for the session's table (type 13): a
// row set as Control_StatisticsValue sets one (its slot, value and text
// fields), or one byte that asks for the session's statistics at its end.
namespace sessionstatistics
{
constexpr std::uint8_t kType = 13;
constexpr std::uint8_t kEndStatistics = 4;
}  // namespace sessionstatistics

// The network side's report of the session's end-to-end bandwidth figures
// to the interface and the desktop process (type 22).
namespace bandwidthreport
{
constexpr std::uint8_t kType = 22;
constexpr std::uint8_t kClass = 2;
// The kind of the figures (BandwidthTestType): the interface takes
// capacities only.
constexpr std::uint8_t kKind = 1;
// The figures, a list of ClientBandwidthResult records.
constexpr std::uint8_t kResults = 2;
}  // namespace bandwidthreport
}  // namespace klhelper
