#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "transport/udp/buffers/IUdpCmdBuffer.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

// CMD_UDP_FLUSHSENDBUFFER (113): the datagrams a UDP carrier had sent or
// queued without acknowledgement, handed to the partner over the next
// carrier. Payload, little-endian: u16 header size (12), u16 body size (ids
// and commands), u32 id count, u8 complete (this command holds the last
// entry), 3 reserved bytes; then the ids (u32 each) and the commands' short
// frames in the same order.
struct FlushSendBufferCommand
{
    std::vector<std::uint32_t> globalIds;
    std::vector<klhelper::CCommand> commands;
    bool complete = false;
};

constexpr std::uint16_t kFlushHeaderSize = 12;
// Ids and frames of one command: with the header at most 32,768 bytes.
constexpr std::uint32_t kFlushBodyLimit = 32756;
// The largest frame that fits beside its id.
constexpr std::uint32_t kFlushLargestEntry = kFlushBodyLimit - 4;

using FlushEntries = std::vector<std::pair<std::uint32_t, UdpCmdBufferPtr>>;

// Cuts the entries, in their order, into flush commands of at most 32,768
// payload bytes; only the last has complete set; none for no entries. An
// entry larger than 32,752 bytes fits in none: it is left out with a
// level-300 line and added to `leftOut` when given.
std::vector<klhelper::CCommand> BuildFlushSendBufferCommands(
    const FlushEntries& entries, std::vector<UdpCmdBufferPtr>* leftOut = nullptr);

// Throws klhelper::CException when the payload cannot hold what its header
// claims: shorter than the header, a header size below 12, ids beyond the
// body, or a body beyond the payload (sums taken without overflow).
void CheckValidFlushSendBufferCmd(const klhelper::CCommand& command);

// The ids and the commands of a checked flush command, read until the ids
// are used up or a frame does not parse (fewer commands than ids then).
FlushSendBufferCommand ReadFlushSendBufferCmd(const klhelper::CCommand& command);

}  // namespace klasiolib
