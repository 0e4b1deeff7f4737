// The records the keep-alive link and the carrier switch read from peers.
// The first byte chooses the reader, the rest is the payload:
//   0 CMD_ROUTE_CMD_TO_CLIENT, 1 CMD_CARRIER_SWITCH, 2 a CMD_BUDDY packet with
//   a router ping, 3 a router control command record.
#include <cstdint>
#include <vector>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/router/RouterControlCommands.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

// Feeds one payload to one of four record readers and, for three of them, checks the result
// against the payload's length. The selector is taken before the rest, so the order of those two
// calls fixes the layout of corpus files. The first two readers can refuse input through their
// return value; the other two run under a handler for CException, and an exception of another type
// leaves the function.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t kind = input.TakeByte();
    const std::vector<std::uint8_t> payload = input.TakeRest();
    const auto length = static_cast<std::uint32_t>(payload.size());
    // The remainder gives every byte value a reader: 6 picks case 2, 7 the default. Changing the
    // divisor would send existing corpus files to other readers.
    switch (kind % 4)
    {
        case 0:
        {
            klasiolib::RouteCmdToClientRecord record;
            const klhelper::CCommand command(klhelper::CMD_ROUTE_CMD_TO_CLIENT, payload.data(),
                                             length);
            if (klasiolib::ReadRouteCmdToClient(command, record) ==
                klasiolib::RouteCmdToClientError::None)
            {
                // An accepted 20-byte payload must yield a command of length 12.
                klfuzz::Require(record.command.GetLength() + 8 == length);
            }
            break;
        }
        case 1:
        {
            const auto message = klasiolib::ReadCarrierSwitch(
                klhelper::CCommand(klhelper::CMD_CARRIER_SWITCH, payload.data(), length));
            // This binds both ways: a short payload must give no value, and one longer than kSize
            // must still give one.
            klfuzz::Require(message.has_value() == (length >= klasiolib::tCarrierSwitch::kSize));
            break;
        }
        case 2:
            try
            {
                const klhelper::BCommand ping = klasiolib::ReadBuddyPacket(
                    klhelper::CCommand(klhelper::CMD_BUDDY, payload.data(), length));
                // Both results are dropped; a CException here skips the hops read.
                klasiolib::ReadRouterPingKind(ping);
                klasiolib::ReadRouterPingHops(ping);
            }
            catch (const klhelper::CException&)
            {
            }
            break;
        default:
            try
            {
                klhelper::BCommand control;
                control.Deserialize(payload.data(), static_cast<std::int32_t>(length));
                const klasiolib::RouterControlFields fields =
                    klasiolib::ReadRouterControlFields(control);
                // Reached only when neither call above threw.
                klfuzz::Require(fields.reply.length <= length);
            }
            catch (const klhelper::CException&)
            {
            }
            break;
    }
    return 0;
}
