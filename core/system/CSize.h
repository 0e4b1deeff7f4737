#pragma once

#include <cstdint>

// A width and a height in pixels. A plain value type.
struct CSize
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;

    constexpr CSize() = default;
    constexpr CSize(std::int32_t width, std::int32_t height) : cx(width), cy(height) {}

    constexpr bool operator==(CSize other) const { return cx == other.cx && cy == other.cy; }
    constexpr bool operator!=(CSize other) const { return !(*this == other); }
};
