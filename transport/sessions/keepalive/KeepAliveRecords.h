#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"

namespace klasiolib
{

// The records of the keep-alive link besides the identify record.

// CMD_REQUESTKEEPALIVE2: u32 1, u32 0xFFFFFFFF, 16 zero bytes.
klhelper::CCommand MakeRequestKeepAlive2Command();

// CMD_ROUTE_CMD_TO_CLIENT: u32 target client ID, the wrapped command's type
// (one byte), one byte not read, u16 payload length n, n payload bytes.
struct RouteCmdToClientRecord
{
    std::uint32_t targetID = 0;
    klhelper::CCommand command;
};
enum class RouteCmdToClientError
{
    None,
    TooShortForStruct,  // 7 bytes or less
    TooShortForLength   // the length field does not match the payload
};
RouteCmdToClientError ReadRouteCmdToClient(const klhelper::CCommand& command,
                                           RouteCmdToClientRecord& record);
klhelper::CCommand MakeRouteCmdToClientCommand(std::uint32_t targetID,
                                               const klhelper::CCommand& wrapped);

// The router ping, a command record of class 3 and type 35 carried in
// CMD_BUDDY: 1 u32 kind (1 ping, 2 pong), 3 u32 the pinging client ID, 4 a
// list of u32 client IDs the ping passed (the sender's own first).
constexpr std::uint8_t kBuddyCommandClass = 3;
constexpr std::uint8_t kRouterPingCommandType = 35;
constexpr std::uint8_t kNoRouteCommandType = 34;
constexpr std::uint32_t kRouterPingKindPing = 1;
constexpr std::uint32_t kRouterPingKindPong = 2;

klhelper::BCommand MakeRouterPingCommand(std::uint32_t kind, std::uint32_t senderID,
                                         const std::vector<std::uint32_t>& hops);
std::uint32_t ReadRouterPingKind(const klhelper::BCommand& command);
// Throws klhelper::CException when the list is malformed or an element is
// not four bytes long.
std::vector<std::uint32_t> ReadRouterPingHops(const klhelper::BCommand& command);

// The no-route report of the keep-alive link (class 3, type 34): 1 u32 this
// machine's client ID, 2 u32 the client that could not be reached, 3 the
// wrapped command's type (one byte), 4 its payload.
klhelper::BCommand MakeRouteCmdToClientNoRouteCommand(std::uint32_t ownID, std::uint32_t targetID,
                                                      const klhelper::CCommand& wrapped);

// A command record cut into CMD_BUDDY packets without encryption, each led
// by the 24-byte block of the six words.
std::vector<klhelper::CCommand> MakeBuddyPackets(const klhelper::BCommand& command,
                                                 const std::uint32_t (&headerWords)[6]);
// The record of one CMD_BUDDY packet (the bytes behind its 24-byte block).
// Throws klhelper::CException when they do not parse.
klhelper::BCommand ReadBuddyPacket(const klhelper::CCommand& packet);

}  // namespace klasiolib
