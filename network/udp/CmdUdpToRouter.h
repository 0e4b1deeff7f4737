#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace klhelper
{
class CCommand;
}

namespace klnetwork
{

// The 32-byte record of CMD_REQUEST_UDP_TO_ROUTER with which a client and
// the router of one of its sessions agree on a UDP path. Little-endian,
// packed; the client writes only the fields of its message.
struct CmdUdpToRouter
{
    enum RequestState : std::uint32_t
    {
        ClientRequest = 1,
        RouterResponse = 2,
        ClientResponse = 3,
        RouterAck = 4,
        InitByRouter = 5,
        ClientAck = 6
    };

    static constexpr std::size_t kSize = 32;

    std::uint16_t size = kSize;
    std::uint16_t port = 0;  // host order
    std::uint32_t requestState = 0;
    std::uint16_t connectionId = 0;
    std::uint16_t packetSize = 0;
    std::array<std::uint8_t, 16> echoData{};
    // The first number of the dotted address in the most significant byte.
    std::uint32_t ipAddress = 0;

    std::array<std::uint8_t, kSize> Serialize() const;
    // The record at the start of `bytes`; missing bytes of a shorter input
    // read as zero (the callers refuse short payloads first).
    static CmdUdpToRouter Parse(const std::uint8_t* bytes, std::size_t count);

    // CMD_REQUEST_UDP_TO_ROUTER whose payload is the record followed by
    // zeros up to `payload` bytes (at least 32).
    klhelper::CCommand ToCommand(std::size_t payload = kSize) const;
};

// Whether a type-72 payload can be read as a record: at least the whole
// record and no shorter than its own size field. Shorter ones are refused:
// the bytes a sender left out are no part of its command.
bool IsCompleteCmdUdpToRouter(const std::uint8_t* bytes, std::size_t count);

}  // namespace klnetwork
