#pragma once

#include <cstddef>

namespace klhelper
{

// The size to allocate for a block of `bytes` that is copied to or from
// another such block. A memcpy of a few KiB up to about half a MiB runs more
// than ten times slower on some processors when its destination lies 1 to 31
// bytes after its source modulo 4 KiB, and two heap blocks allocated one
// after the other lie their size plus the allocator's 16-byte header apart:
// for sizes that round to whole pages, exactly that distance. Such blocks
// get 64 spare bytes, which puts the next block 80 bytes further on.
inline std::size_t SizeForCopiedBlock(std::size_t bytes)
{
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kSpare = 64;
    const std::size_t rounded = (bytes + 15) / 16 * 16;
    return bytes >= kPage && rounded % kPage == 0 ? bytes + kSpare : bytes;
}

}  // namespace klhelper
