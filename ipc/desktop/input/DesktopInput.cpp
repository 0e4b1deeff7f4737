#include "ipc/desktop/input/DesktopInput.h"

#include <algorithm>
#include <cstdlib>

namespace klshared::partnerinput
{
namespace
{

// A wheel's notch as Windows senders count it.
constexpr std::int32_t kNotch = 120;
constexpr std::int32_t kMostNotches = 20;

}  // namespace

std::uint32_t WheelNotches(std::int32_t wheel)
{
    // As a 64-bit value: the magnitude of the smallest 32-bit turn fits.
    const std::int64_t size = std::llabs(std::int64_t{wheel});
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(size >= kNotch ? size / kNotch : size, kMostNotches));
}

std::optional<char32_t> SurrogateJoiner::Take(std::uint32_t unit)
{
    if (unit >= 0xD800 && unit < 0xDC00)
    {
        m_high = unit;
        return std::nullopt;
    }
    if (unit >= 0xDC00 && unit < 0xE000)
    {
        if (m_high == 0)
        {
            return std::nullopt;
        }
        const char32_t character = 0x10000 + ((m_high - 0xD800) << 10) + (unit - 0xDC00);
        m_high = 0;
        return character;
    }
    m_high = 0;
    return static_cast<char32_t>(unit);
}

}  // namespace klshared::partnerinput
