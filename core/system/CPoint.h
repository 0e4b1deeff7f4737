#pragma once

#include <cstdint>

#include "core/system/CSize.h"

// The integer point of the screen, mouse and whiteboard code: a position in
// pixels, also used as the offset between two positions. A plain value type.
//
// The arithmetic is 32-bit two's complement: sums and differences wrap
// around, and negating the smallest int gives the smallest int. It is done in
// unsigned arithmetic so that the wrap-around is defined behaviour.
struct CPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(std::int32_t px, std::int32_t py) : x(px), y(py) {}

    constexpr void Clear()
    {
        x = 0;
        y = 0;
    }

    constexpr CPoint& operator+=(CPoint delta)
    {
        x = Wrap(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(delta.x));
        y = Wrap(static_cast<std::uint32_t>(y) + static_cast<std::uint32_t>(delta.y));
        return *this;
    }

    // The same as operator+=.
    constexpr CPoint& Offset(std::int32_t dx, std::int32_t dy) { return *this += CPoint(dx, dy); }

    constexpr CSize ToSize() const { return CSize(x, y); }

    constexpr bool operator!=(CPoint other) const { return x != other.x || y != other.y; }

    constexpr CPoint operator-(CPoint other) const
    {
        return CPoint(Wrap(static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(other.x)),
                      Wrap(static_cast<std::uint32_t>(y) - static_cast<std::uint32_t>(other.y)));
    }

    constexpr CPoint operator-() const
    {
        return CPoint(Wrap(0u - static_cast<std::uint32_t>(x)),
                      Wrap(0u - static_cast<std::uint32_t>(y)));
    }

private:
    // The two's-complement reading of an unsigned 32-bit result.
    static constexpr std::int32_t Wrap(std::uint32_t value)
    {
        return value <= 0x7FFFFFFFu ? static_cast<std::int32_t>(value)
                                    : -static_cast<std::int32_t>(~value) - 1;
    }
};
