#pragma once

#include <cstdint>
#include <vector>

namespace klhelper
{

// Initial payloads of transport packets that the UDP and carrier code fill
// in before sending. Only the initial bytes are defined here; the fields the
// senders set belong to them.

constexpr std::uint32_t kUdpPingPayloadSize = 80;
constexpr std::uint32_t kUdpFlowControlPayloadSize = 156;
constexpr std::uint32_t kUdpToRouterRequestPayloadSize = 32;
constexpr std::uint32_t kCarrierSwitchPayloadSize = 12;

// CMD_UDPPING: 80 zero bytes; the sender sets the kind of ping in the first
// byte and may pad the payload with zeros.
std::vector<std::uint8_t> MakeUdpPingPayload();
// CMD_UDPFLOWCONTROL: 156 zero bytes; the first byte gets the message kind.
std::vector<std::uint8_t> MakeUdpFlowControlPayload();
// CMD_REQUEST_UDP_TO_ROUTER: the bandwidth test header's initial value, u16
// 32 at offset 0 and 30 zero bytes.
std::vector<std::uint8_t> MakeUdpToRouterRequestPayload();
// CMD_CARRIER_SWITCH: u16 12 (the payload's size), two padding bytes, u32 0
// (the carrier's number) and u32 2 (the state of the switch).
std::vector<std::uint8_t> MakeCarrierSwitchPayload();

}  // namespace klhelper
