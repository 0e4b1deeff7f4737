// What the keep-alive server sends on the keep-alive channel: the fixed
// connection-request and new-master-login payloads, route-buddy records and
// buddy packets (plain, RSA and AES forms) fed one after another into one
// assembler. The input is a list of packets: u8 type selector, u16 length,
// the bytes.
#include <cstdint>
#include <vector>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "network/keepalive/channel/BuddyRecordAssembler.h"
#include "network/keepalive/channel/KeepAliveChannelRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    static const std::vector<std::uint8_t> keyBytes(16, 0x42);
    const klhelper::ByteArrayTuple key = klfuzz::ToTuple(keyBytes);

    klnetwork::BuddyRecordAssembler assembler(1);
    assembler.SetPendingLimit(1 << 20);
    std::size_t offset = 0;
    while (offset + 3 <= size)
    {
        const std::uint8_t selector = data[offset];
        const std::size_t length =
            std::min<std::size_t>(data[offset + 1] | (data[offset + 2] << 8), size - offset - 3);
        const std::uint8_t* bytes = data + offset + 3;
        offset += 3 + length;

        if (const auto request = klnetwork::ReadConnectRequest(bytes, length))
        {
            Require(length >= 48 && request->bytes.Length() == 48);
            Require(request->router.size() <= 35 &&
                    request->router.find('\0') == std::string::npos);
        }
        if (const auto order = klnetwork::ReadNewMasterLogin(bytes, length))
        {
            Require(order->flags.has_value() == (length >= 8));
        }
        const std::uint16_t type =
            selector % 2 == 0 ? klhelper::CMD_BUDDY : klhelper::CMD_BUDDY_ENCRYPTED;
        const klhelper::CCommand packet(type, bytes, static_cast<std::uint32_t>(length));
        if (const auto record =
                assembler.Add(packet, selector % 3 == 0 ? key : klhelper::ByteArrayTuple()))
        {
            klnetwork::RouteBuddyRequest route;
            if (klnetwork::ReadRouteBuddyRequest(*record, route) ==
                klnetwork::RouteBuddyError::None)
            {
                Require(route.sourceClientID != 0 && route.remoteClientID != 0 &&
                        !route.routerUtf8.empty());
                const klhelper::ByteArrayTuple made =
                    klnetwork::MakeConnectRequest(route.sourceClientID, route.remoteClientID,
                                                  route.routerUtf8, route.sessionNumber);
                Require(made.Length() == 48 && made.Data()[8 + 34] == 0);
            }
        }
        Require(assembler.PendingBytes() <= (1u << 20));
    }
    return 0;
}
