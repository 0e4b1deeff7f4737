#pragma once

#include <cstdint>
#include <vector>

namespace klplatform
{

// A picture's own pixels as the window layer takes them from above: `width`
// × `height` words 0xAARRGGBB (alpha not premultiplied), rows from the top,
// one after the other without gaps. Shared through a pointer to const and
// never changed once made, so that a desktop view may keep it and paint it
// whenever it likes.
struct PicturePixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    // A positive size and exactly that many pixels.
    bool IsWhole() const
    {
        return width > 0 && height > 0 &&
               argb.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    // The pixel in column x, row y from the top; 0 outside the picture.
    std::uint32_t At(int x, int y) const
    {
        if (!IsWhole() || x < 0 || y < 0 || x >= width || y >= height)
        {
            return 0;
        }
        return argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
};

}  // namespace klplatform
