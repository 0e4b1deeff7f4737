#pragma once

#include <cstdint>
#include <optional>

namespace klhelper
{
class CCommand;

// The 24-byte header at the start of every CMD_ROUTERCMD chunk, all fields
// little-endian on the wire:
//   0 u16 headerLength (24 when written; a reader accepts any value >= 24)
//   2 u16 commandType  (what the completed bytes hold, RouterCmdContent)
//   4 u32 senderID     (the originator; key of the reassembly)
//   8 u32 targetID     (the destination, or a reserved target)
//  12 u32 sequence     (from the process-wide sequence counter)
//  16 u16 lengthOfData (command bytes in this chunk, at most 32,744)
//  18 u16 offsetToData (from the end of the header to the data; 0 written)
//  20 u16 flags        (RouterCmdFlags)
//  22 u16 reserved
// The ID of a router command is the sequence of its last chunk.
struct tRouterCmd
{
    static constexpr std::uint16_t kSize = 24;

    std::uint16_t headerLength = kSize;
    std::uint16_t commandType = 0;
    std::uint32_t senderID = 0;
    std::uint32_t targetID = 0;
    std::uint32_t sequence = 0;
    std::uint16_t lengthOfData = 0;
    std::uint16_t offsetToData = 0;
    std::uint16_t flags = 0;
    std::uint16_t reserved = 0;

    bool IsFirst() const;
    bool IsLast() const;
    bool WantsAck() const;
    bool WantsNoRouteReport() const;
};

enum RouterCmdFlags : std::uint16_t
{
    RouterCmdFlagFirst = 0x01,
    RouterCmdFlagLast = 0x02,
    RouterCmdFlagAck = 0x04,
    RouterCmdFlagNoRoute = 0x08
};

// What the completed bytes of a router command hold.
enum RouterCmdContent : std::uint16_t
{
    RouterCmdContentBCommand = 1,
    RouterCmdContentCCommand = 2,
    RouterCmdContentCCommands = 3
};

// The header at the start of the chunk's payload; none when the payload is
// shorter than 24 bytes. The fields are taken as they are.
std::optional<tRouterCmd> ReadRouterCmdHeader(const CCommand& chunk);
void WriteRouterCmdHeader(const tRouterCmd& header, std::uint8_t* out);

// Reserves `count` consecutive sequence numbers of the process-wide router
// command counter in one step and answers the first (the counter wraps
// modulo 2^32; it starts at the low 32 bits of the uptime in milliseconds, 1
// instead of 0). Any thread.
std::uint32_t ReserveRouterCmdSequences(std::uint32_t count);

// The target IDs whose router commands always go to the keep-alive server.
bool IsReservedRouterTarget(std::uint32_t targetID);

}  // namespace klhelper
