#pragma once

#include <cstdint>
#include <optional>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"

namespace klasiolib
{

// The router control commands (class 11) that go from the receiver (or a
// relay) of a router command back to its originator, themselves without an
// acknowledgement:
//   type 1, acknowledgement: 1 u32 command ID, 2 u32 target ID of the
//     acknowledged command, 3 u32 ack result, 4 the reply (only when not
//     empty);
//   type 2, no route: 1 u32 command ID, 2 u32 target ID.
// The command ID is the sequence of the command's last chunk.
constexpr std::uint8_t kRouterControlCommandClass = 11;
constexpr std::uint8_t kRouterControlAck = 1;
constexpr std::uint8_t kRouterControlNoRoute = 2;

klhelper::BCommand MakeAckCommand(std::uint32_t commandID, std::uint32_t targetID,
                                  std::uint32_t ackResult, const klhelper::ByteArrayTuple& reply);
klhelper::BCommand MakeNoRouteCommand(std::uint32_t commandID, std::uint32_t targetID);

// What a received control command names. A missing or wrongly sized
// parameter reads as 0 (the ack map then finds nothing to end).
struct RouterControlFields
{
    std::uint32_t commandID = 0;
    std::uint32_t targetID = 0;
    std::uint32_t ackResult = 0;
    klhelper::ByteArrayTuple reply;
};
RouterControlFields ReadRouterControlFields(const klhelper::BCommand& command);

}  // namespace klasiolib
