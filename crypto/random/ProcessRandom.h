#pragma once

#include <cstddef>
#include <cstdint>

namespace klencrypt
{

// Fills `out` with `length` bytes of the process's one random generator: a
// KLAutoSeededRandomPool seeded from the operating system's source on first
// use, and seeded afresh in a child after fork so that parent and child never
// draw the same bytes (ForkDetector tells). For values drawn often (nonces of
// every packet), where seeding a pool per value would cost more than the
// value: short draws are served from a block drawn ahead, which a forked
// child drops. Any thread.
void GenerateProcessRandom(std::uint8_t* out, std::size_t length);

}  // namespace klencrypt
