#pragma once

#include <cstddef>

namespace klhelper
{

// Where a buffer moves the bytes it still holds, starting `from` bytes into
// its block, when it reclaims the consumed front: the block's start, unless
// that puts the destination 1 to 31 bytes after the source modulo 4 KiB (a
// memmove of a few KiB there runs more than ten times slower on some
// processors, see SizeForCopiedBlock); then 32 bytes in, 33 to 63 bytes
// after, when the block has those 32 bytes to spare (`slack`: what the
// block holds beyond the held bytes and the room wanted after them).
inline std::size_t CompactionOffset(std::size_t from, std::size_t slack)
{
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kSlowDistances = 32;
    const std::size_t distance = (kPage - from % kPage) % kPage;
    return distance != 0 && distance < kSlowDistances && slack >= kSlowDistances ? kSlowDistances
                                                                                 : 0;
}

}  // namespace klhelper
