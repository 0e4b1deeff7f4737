#include "core/bytes/Crc32c.h"

#include <array>

namespace klhelper
{
namespace
{

constexpr std::uint32_t kCastagnoliReflected = 0x82F63B78u;

// Slicing by four: four tables let the loop take a 32-bit word per step,
// which keeps the key of a large screen update cheap next to its decoding.
struct Crc32cTables
{
    std::array<std::array<std::uint32_t, 256>, 4> table{};

    Crc32cTables()
    {
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            std::uint32_t value = n;
            for (int bit = 0; bit < 8; ++bit)
            {
                value = (value & 1u) != 0 ? (value >> 1) ^ kCastagnoliReflected : value >> 1;
            }
            table[0][n] = value;
        }
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            for (std::size_t k = 1; k < 4; ++k)
            {
                const std::uint32_t previous = table[k - 1][n];
                table[k][n] = (previous >> 8) ^ table[0][previous & 0xFFu];
            }
        }
    }
};

const Crc32cTables& Tables()
{
    static const Crc32cTables tables;
    return tables;
}

}  // namespace

std::uint32_t Crc32c(const std::uint8_t* data, std::size_t length, std::uint32_t crc)
{
    if (data == nullptr)
    {
        return crc;
    }
    const auto& t = Tables().table;
    while (length >= 4)
    {
        crc ^= static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
               static_cast<std::uint32_t>(data[2]) << 16 |
               static_cast<std::uint32_t>(data[3]) << 24;
        crc = t[3][crc & 0xFFu] ^ t[2][(crc >> 8) & 0xFFu] ^ t[1][(crc >> 16) & 0xFFu] ^
              t[0][crc >> 24];
        data += 4;
        length -= 4;
    }
    while (length-- > 0)
    {
        crc = (crc >> 8) ^ t[0][(crc ^ *data++) & 0xFFu];
    }
    return crc;
}

}  // namespace klhelper
