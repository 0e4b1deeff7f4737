#pragma once

#include <cstdint>
#include <vector>

namespace klplatform
{

// A rectangle of the screen in pixels, right and bottom excluded.
struct ScreenArea
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    std::int64_t Pixels() const
    {
        return IsEmpty() ? 0 : std::int64_t{right - left} * (bottom - top);
    }
    bool operator==(const ScreenArea& other) const
    {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
};

// The rows [top, bottom) of the screen that some area touches.
struct ScreenRows
{
    std::int32_t top = 0;
    std::int32_t bottom = 0;

    bool operator==(const ScreenRows& other) const
    {
        return top == other.top && bottom == other.bottom;
    }
};

// The damaged areas an X server reports, made fit to read: each clipped to
// the screen of `width` x `height` pixels, empty ones dropped, the order
// kept.
std::vector<ScreenArea> ClipToScreen(const std::vector<ScreenArea>& areas, std::uint32_t width,
                                     std::uint32_t height);

// The rows the areas cover, as disjoint runs sorted from the top, touching
// runs joined. The capture reads whole rows: a run of rows lies in the
// screen's picture exactly as the server writes it, so it goes straight into
// place without a copy.
std::vector<ScreenRows> RowsOf(const std::vector<ScreenArea>& areas);

}  // namespace klplatform
