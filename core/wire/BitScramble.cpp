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

void BitScrambleCopy(std::uint8_t* destination, const std::uint8_t* source, std::size_t length)
{
    if (destination == nullptr || source == nullptr || length == 0)
    {
        return;
    }
    // `carry` is the lowest bit of the byte before the current position, as
    // it was before the rotation; the first byte takes the last byte's. Each
    // word is read before it is written, so source and destination may be
    // the same buffer.
    unsigned carry = source[length - 1] & 1u;
    std::size_t i = 0;
    for (; i + kWordSize <= length; i += kWordSize)
    {
        const std::uint64_t word = LoadBigEndian64(source + i);
        StoreBigEndian64(destination + i, (word >> 1) | (static_cast<std::uint64_t>(carry) << 63));
        carry = static_cast<unsigned>(word & 1u);
    }
    for (; i < length; ++i)
    {
        const std::uint8_t byte = source[i];
        destination[i] = static_cast<std::uint8_t>((byte >> 1) | (carry << 7));
        carry = byte & 1u;
    }
}

void BitScramble(std::uint8_t* data, std::size_t length)
{
    BitScrambleCopy(data, data, length);
}

void BitDescrambleCopy(std::uint8_t* destination, const std::uint8_t* source, std::size_t length)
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
    // Each position takes the highest bit of the byte after it, which is not
    // yet rotated when walking forward; the last byte takes the first byte's
    // original highest bit, saved before it is overwritten.
    const unsigned firstHighBit = source[0] >> 7;
    std::size_t i = 0;
    for (; i + kWordSize < length; i += kWordSize)
    {
        const std::uint64_t word = LoadBigEndian64(source + i);
        StoreBigEndian64(destination + i, (word << 1) | (source[i + kWordSize] >> 7));
    }
    for (; i + 1 < length; ++i)
    {
        destination[i] = static_cast<std::uint8_t>((source[i] << 1) | (source[i + 1] >> 7));
    }
    destination[length - 1] = static_cast<std::uint8_t>((source[length - 1] << 1) | firstHighBit);
}

void BitDescramble(std::uint8_t* data, std::size_t length)
{
    BitDescrambleCopy(data, data, length);
}

}  // namespace klhelper
