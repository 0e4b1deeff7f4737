#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace klhelper
{

// memmove for blocks whose place the caller cannot choose (a rectangle moved
// within one picture). A move of 4 KiB or more whose destination lies 1 to 31
// bytes after its source modulo 4 KiB runs more than ten times slower on some
// processors (see SizeForCopiedBlock); such a move goes in pieces of 2 KiB,
// which the C library copies with vector loops that do not stall there. The
// pieces run front to back when the destination lies before the source and
// back to front otherwise, so overlapping blocks move as memmove moves them.
inline void MoveBlock(void* destination, const void* source, std::size_t count)
{
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kSlowDistances = 32;
    constexpr std::size_t kPiece = 2048;
    auto* const to = static_cast<std::uint8_t*>(destination);
    const auto* const from = static_cast<const std::uint8_t*>(source);
    const std::size_t distance =
        (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) % kPage;
    if (count < kPage || distance == 0 || distance >= kSlowDistances)
    {
        std::memmove(to, from, count);
        return;
    }
    if (to < from)
    {
        for (std::size_t done = 0; done < count; done += kPiece)
        {
            const std::size_t piece = count - done < kPiece ? count - done : kPiece;
            std::memmove(to + done, from + done, piece);
        }
        return;
    }
    for (std::size_t left = count; left != 0;)
    {
        const std::size_t piece = left < kPiece ? left : kPiece;
        left -= piece;
        std::memmove(to + left, from + left, piece);
    }
}

}  // namespace klhelper
