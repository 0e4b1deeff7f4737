// The acknowledgement (111) and resend (110) commands as a peer sends them:
// the first byte picks the command, the rest is its payload. A payload too
// short for the fields is refused, a long enough one gives the fields read
// from its start, and building the command again from them gives the same
// leading bytes. A resend request then goes to a flow control holding a
// few datagrams, which must walk only what it holds, whatever the range.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/buffers/UdpCmdBufferFactory.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/flow/PacketFlowControl.h"
#include "transport/udp/flow/UdpControlCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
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
        auto statistics = std::make_shared<klasiolib::UdpStatisticsCollector>();
        auto factory = std::make_shared<klasiolib::UdpCmdBufferFactoryPlc>(statistics);
        auto flow = std::make_shared<klasiolib::PacketFlowControl>(
            std::weak_ptr<klasiolib::IUdpConnectionLink>(), statistics);
        const std::uint8_t header[16] = {};
        for (int i = 0; i < 3; ++i)
        {
            klasiolib::UdpCmdBufferPtr buffer = factory->CreateFromCCommand(
                klhelper::CCommand(klhelper::CMD_DATA_STREAM, header, sizeof(header)));
            flow->PrepareOutgoing(buffer);
            flow->OnSent(buffer);
        }
        flow->HandleResendPackets(cmd);
    }
    return 0;
}
