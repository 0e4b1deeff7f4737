#include "core/wire/BitScramble.h"

#include <cstring>

#include "core/logging/Logging.h"

namespace klhelper
{
namespace
{

// The bytes go through a small block on the stack, so that source and
// destination may be the same buffer while the loops below still see two
// buffers that do not overlap; written byte by byte like this, the compiler
// turns each loop into wide vector operations.
constexpr std::size_t kRotationBlock = 256;

// out[j] = in[j + 1] >> 1 with in[j]'s lowest bit on top: `in` holds the
// byte before the block first.
inline void RotateBlockRight(std::uint8_t* __restrict out, const std::uint8_t* __restrict in,
                             std::size_t count)
{
    for (std::size_t j = 0; j < count; ++j)
    {
        // The lowest bit as 0x80 or 0 by a mask: cheaper in vector form
        // than the shift by seven, which has no byte-wide instruction.
        const auto top = static_cast<std::uint8_t>(-(in[j] & 1u) & 0x80u);
        out[j] = static_cast<std::uint8_t>((in[j + 1] >> 1) | top);
    }
}

// out[j] = in[j] << 1 with in[j + 1]'s highest bit at the bottom: `in`
// holds the byte after the block last.
inline void RotateBlockLeft(std::uint8_t* __restrict out, const std::uint8_t* __restrict in,
                            std::size_t count)
{
    for (std::size_t j = 0; j < count; ++j)
    {
        out[j] = static_cast<std::uint8_t>((in[j] << 1) | (in[j + 1] >> 7));
    }
}

// Both rotations are built twice, for AVX2 (32 bytes a step) and for the
// processors without it (16 bytes a step); the loader picks one at start.
#if defined(__x86_64__) && defined(__GNUC__)
#define KL_ROTATION_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KL_ROTATION_CLONES
#endif

}  // namespace

KL_ROTATION_CLONES void BitScrambleCopy(std::uint8_t* destination, const std::uint8_t* source,
                                        std::size_t length)
{
    if (destination == nullptr || source == nullptr || length == 0)
    {
        return;
    }
    if (destination != source)
    {
        // Two buffers apart: the loop reads the source where it lies.
        destination[0] =
            static_cast<std::uint8_t>((source[0] >> 1) | (-(source[length - 1] & 1u) & 0x80u));
        RotateBlockRight(destination + 1, source, length - 1);
        return;
    }
    // In place: `before` is the byte before the current position as it was
    // before the rotation; the first byte takes the last byte's lowest bit.
    // Each block is read before it is written.
    std::uint8_t block[kRotationBlock + 1];
    std::uint8_t before = source[length - 1];
    std::size_t i = 0;
    for (; i + kRotationBlock <= length; i += kRotationBlock)
    {
        block[0] = before;
        std::memcpy(block + 1, source + i, kRotationBlock);
        before = block[kRotationBlock];
        RotateBlockRight(destination + i, block, kRotationBlock);
    }
    if (i < length)
    {
        const std::size_t rest = length - i;
        block[0] = before;
        std::memcpy(block + 1, source + i, rest);
        RotateBlockRight(destination + i, block, rest);
    }
}

void BitScramble(std::uint8_t* data, std::size_t length)
{
    BitScrambleCopy(data, data, length);
}

KL_ROTATION_CLONES void BitDescrambleCopy(std::uint8_t* destination, const std::uint8_t* source,
                                          std::size_t length)
{
    if (length == 0)
    {
        return;
    }
    if (destination == nullptr || source == nullptr)
    {
        Log(L"klhelper::BitDescramble(): sData passed to be descrambled is NULL!",
            LogLevelCritical);
        return;
    }
    if (destination != source)
    {
        // Two buffers apart: the loop reads the source where it lies.
        RotateBlockLeft(destination, source, length - 1);
        destination[length - 1] =
            static_cast<std::uint8_t>((source[length - 1] << 1) | (source[0] >> 7));
        return;
    }
    // In place: each position takes the highest bit of the byte after it,
    // which is not yet rotated when walking forward; the last byte takes the
    // first byte's original highest bit, saved before it is overwritten.
    const std::uint8_t first = source[0];
    std::uint8_t block[kRotationBlock + 1];
    std::size_t i = 0;
    for (; i + kRotationBlock < length; i += kRotationBlock)
    {
        std::memcpy(block, source + i, kRotationBlock + 1);
        RotateBlockLeft(destination + i, block, kRotationBlock);
    }
    const std::size_t rest = length - i;
    std::memcpy(block, source + i, rest);
    block[rest] = first;
    RotateBlockLeft(destination + i, block, rest);
}

void BitDescramble(std::uint8_t* data, std::size_t length)
{
    BitDescrambleCopy(data, data, length);
}

}  // namespace klhelper
