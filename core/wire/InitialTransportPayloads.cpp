#include "core/wire/InitialTransportPayloads.h"

#include "core/bytes/ValueSerialization.h"

namespace klhelper
{

std::vector<std::uint8_t> MakeUdpPingPayload()
{
    return std::vector<std::uint8_t>(kUdpPingPayloadSize, 0);
}

std::vector<std::uint8_t> MakeUdpFlowControlPayload()
{
    return std::vector<std::uint8_t>(kUdpFlowControlPayloadSize, 0);
}

std::vector<std::uint8_t> MakeUdpToRouterRequestPayload()
{
    std::vector<std::uint8_t> payload(kUdpToRouterRequestPayloadSize, 0);
    WriteLE16(payload.data(), static_cast<std::uint16_t>(kUdpToRouterRequestPayloadSize));
    return payload;
}

std::vector<std::uint8_t> MakeCarrierSwitchPayload()
{
    std::vector<std::uint8_t> payload(kCarrierSwitchPayloadSize, 0);
    WriteLE16(payload.data(), static_cast<std::uint16_t>(kCarrierSwitchPayloadSize));
    WriteLE32(payload.data() + 4, 0);
    WriteLE32(payload.data() + 8, 2);
    return payload;
}

}  // namespace klhelper
