#pragma once

#include <cstdint>
#include <optional>

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

// CMD_UDP_ACKPACKETS (111), 8 bytes: the sender's last in-order received
// number, and the highest number it has sent itself (0 when none).
struct UdpAckPackets
{
    static constexpr std::uint32_t kPayloadSize = 8;
    std::uint32_t lastInOrder = 0;
    std::uint32_t highestSent = 0;
};

// CMD_UDP_RESENDPACKETS (110), 12 bytes: {12, first, last}, last included.
struct UdpResendPackets
{
    static constexpr std::uint32_t kPayloadSize = 12;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

klhelper::CCommand BuildUdpAckPackets(const UdpAckPackets& ack);
klhelper::CCommand BuildUdpResendPackets(const UdpResendPackets& resend);
// None when the payload is shorter than the fields (longer is accepted: the
// fields are read from its start). The resend's size field is not checked.
std::optional<UdpAckPackets> ParseUdpAckPackets(const klhelper::CCommand& cmd);
std::optional<UdpResendPackets> ParseUdpResendPackets(const klhelper::CCommand& cmd);

}  // namespace klasiolib
