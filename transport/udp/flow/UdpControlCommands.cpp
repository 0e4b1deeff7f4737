#include "transport/udp/flow/UdpControlCommands.h"

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"

namespace klasiolib
{

klhelper::CCommand BuildUdpAckPackets(const UdpAckPackets& ack)
{
    std::uint8_t payload[UdpAckPackets::kPayloadSize];
    WriteU32LE(payload, ack.lastInOrder);
    WriteU32LE(payload + 4, ack.highestSent);
    return klhelper::CCommand(klhelper::CMD_UDP_ACKPACKETS, payload, sizeof(payload));
}

klhelper::CCommand BuildUdpResendPackets(const UdpResendPackets& resend)
{
    std::uint8_t payload[UdpResendPackets::kPayloadSize];
    WriteU32LE(payload, UdpResendPackets::kPayloadSize);
    WriteU32LE(payload + 4, resend.first);
    WriteU32LE(payload + 8, resend.last);
    return klhelper::CCommand(klhelper::CMD_UDP_RESENDPACKETS, payload, sizeof(payload));
}

std::optional<UdpAckPackets> ParseUdpAckPackets(const klhelper::CCommand& cmd)
{
    if (cmd.GetLength() < UdpAckPackets::kPayloadSize || cmd.GetData() == nullptr)
    {
        return std::nullopt;
    }
    return UdpAckPackets{ReadU32LE(cmd.GetData()), ReadU32LE(cmd.GetData() + 4)};
}

std::optional<UdpResendPackets> ParseUdpResendPackets(const klhelper::CCommand& cmd)
{
    if (cmd.GetLength() < UdpResendPackets::kPayloadSize || cmd.GetData() == nullptr)
    {
        return std::nullopt;
    }
    return UdpResendPackets{ReadU32LE(cmd.GetData() + 4), ReadU32LE(cmd.GetData() + 8)};
}

}  // namespace klasiolib
