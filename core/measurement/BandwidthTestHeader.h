#pragma once

#include <cstdint>
#include <optional>

#include "core/wire/CCommand.h"

namespace klhelper
{

// The 32-byte header at the start of every bandwidth test packet (transport
// packets of type CMD_BANDWIDTH_TEST), little-endian; bytes not listed are 0:
//   0  u16  header size, 32
//   2  u16  test type (1 capacity, 2 round-trip time)
//   4  u8   answer flag: 0 probe, 1 answer
//   8  u32  capacity train position (first 1, middle 0, last 2)
//   12 u32  round-trip sequence number
//   24 u64  capacity answer: microseconds from the first to the last arrival
// The payload rotation of the transport frame is the frame writer's business;
// these are the plain payload bytes.
struct BandwidthTestHeader
{
    static constexpr std::uint16_t kSize = 32;

    // Capacity train positions.
    static constexpr std::uint32_t kTrainMiddle = 0;
    static constexpr std::uint32_t kTrainFirst = 1;
    static constexpr std::uint32_t kTrainLast = 2;

    std::uint16_t testType = 0;
    bool isAnswer = false;
    std::uint32_t trainPosition = 0;
    std::uint32_t sequenceNumber = 0;
    std::uint64_t elapsedMicroseconds = 0;
};

// The header of a received packet; none when the payload is shorter than 32
// bytes or than its header size field, or when that field is below 32. The
// command type is not examined. Reads only the first 32 bytes; the answer
// flag is set for any non-zero byte.
std::optional<BandwidthTestHeader> ParseBandwidthTestPacket(const CCommand& packet);

// A packet of type CMD_BANDWIDTH_TEST whose payload is the header (header
// size 32) followed by zeros up to `payloadSize` bytes; a smaller size gives
// the 32 header bytes.
CCommand MakeBandwidthTestPacket(const BandwidthTestHeader& header,
                                 std::uint32_t payloadSize = BandwidthTestHeader::kSize);

}  // namespace klhelper
