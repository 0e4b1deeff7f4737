#include "core/wire/BitScramble.h"

#include <cstring>

#include "core/logging/Logging.h"

namespace klhelper
{
namespace
{

// The rotation works on big-endian 64-bit words, so that a word's bit order
// is the bit string's order and one shift moves 64 bits at once.
inline std::uint64_t LoadBigEndian64(const std::uint8_t* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

inline void StoreBigEndian64(std::uint8_t* bytes, std::uint64_t word)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    std::memcpy(bytes, &word, sizeof word);
}

constexpr std::size_t kWordSize = 8;

}  // namespace

void BitScramble(std::uint8_t* data, std::size_t length)
{
    if (data == nullptr || length == 0)
    {
        return;
    }
    // `carry` is the lowest bit of the byte before the current position, as
    // it was before the rotation; the first byte takes the last byte's.
    unsigned carry = data[length - 1] & 1u;
    std::size_t i = 0;
    for (; i + kWordSize <= length; i += kWordSize)
    {
        const std::uint64_t word = LoadBigEndian64(data + i);
        StoreBigEndian64(data + i, (word >> 1) | (static_cast<std::uint64_t>(carry) << 63));
        carry = static_cast<unsigned>(word & 1u);
    }
    for (; i < length; ++i)
    {
        const std::uint8_t byte = data[i];
        data[i] = static_cast<std::uint8_t>((byte >> 1) | (carry << 7));
        carry = byte & 1u;
    }
}

void BitDescramble(std::uint8_t* data, std::size_t length)
{
    if (length == 0)
    {
        return;
    }
    if (data == nullptr)
    {
        Log(L"klhelper::BitDescramble(): sData passed to be descrambled is NULL!",
            LogLevelCritical);
        return;
    }
    // Each position takes the highest bit of the byte after it, which is not
    // yet rotated when walking forward; the last byte takes the first byte's
    // original highest bit, saved before it is overwritten.
    const unsigned firstHighBit = data[0] >> 7;
    std::size_t i = 0;
    for (; i + kWordSize < length; i += kWordSize)
    {
        const std::uint64_t word = LoadBigEndian64(data + i);
        StoreBigEndian64(data + i, (word << 1) | (data[i + kWordSize] >> 7));
    }
    for (; i + 1 < length; ++i)
    {
        data[i] = static_cast<std::uint8_t>((data[i] << 1) | (data[i + 1] >> 7));
    }
    data[length - 1] = static_cast<std::uint8_t>((data[length - 1] << 1) | firstHighBit);
}

}  // namespace klhelper
