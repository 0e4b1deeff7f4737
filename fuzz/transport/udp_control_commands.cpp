// The acknowledgement (111) and resend (110) commands as a peer sends them:
// the first byte picks the command, the rest is its payload. A payload too
// short for the fields is refused, a long enough one gives the fields read
// from its start, and building the command again from them gives the same
// leading bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/udp/UdpControlCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 + klhelper::CCommand::kMaxPayloadLength)
    {
        return 0;
    }
    const std::uint32_t length = static_cast<std::uint32_t>(size - 1);
    if (data[0] & 1)
    {
        const klhelper::CCommand cmd(klhelper::CMD_UDP_ACKPACKETS, data + 1, length);
        const auto ack = klasiolib::ParseUdpAckPackets(cmd);
        if (ack.has_value() != (length >= klasiolib::UdpAckPackets::kPayloadSize))
        {
            __builtin_trap();
        }
        if (ack)
        {
            const klhelper::CCommand again = klasiolib::BuildUdpAckPackets(*ack);
            if (std::memcmp(again.GetData(), data + 1, 8) != 0)
            {
                __builtin_trap();
            }
        }
    }
    else
    {
        const klhelper::CCommand cmd(klhelper::CMD_UDP_RESENDPACKETS, data + 1, length);
        const auto resend = klasiolib::ParseUdpResendPackets(cmd);
        if (resend.has_value() != (length >= klasiolib::UdpResendPackets::kPayloadSize))
        {
            __builtin_trap();
        }
        if (resend)
        {
            const klhelper::CCommand again = klasiolib::BuildUdpResendPackets(*resend);
            if (std::memcmp(again.GetData() + 4, data + 1 + 4, 8) != 0)
            {
                __builtin_trap();
            }
        }
    }
    return 0;
}
