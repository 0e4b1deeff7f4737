#pragma once

// The payload rotation of the wire spelled out bit by bit, as the tests
// hold the product's vector kernels and the frames a carrier writes
// against it.

#include <cstddef>
#include <cstdint>

#include "tests/support/TestBytes.h"

namespace kltest
{

// Bit k of the string (byte k / 8, most significant bit first) moves to
// k + 1, the last one to 0.
inline Bytes RotateRightBitByBit(const Bytes& in)
{
    const std::size_t bits = in.size() * 8;
    Bytes out(in.size(), 0);
    for (std::size_t k = 0; k < bits; ++k)
    {
        const bool bit = (in[k / 8] >> (7 - k % 8)) & 1;
        const std::size_t to = (k + 1) % bits;
        out[to / 8] |= static_cast<std::uint8_t>(bit << (7 - to % 8));
    }
    return out;
}

}  // namespace kltest
