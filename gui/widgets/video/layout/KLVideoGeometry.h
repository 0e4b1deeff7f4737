#pragma once

namespace klgui
{

// Points, sizes and rectangles of the video widget's layouts, in points of
// the view coordinates (origin at the bottom left, y growing upwards), in
// single precision as the layouts compute them.
struct KLVideoSize
{
    float width = 0;
    float height = 0;

    bool operator==(const KLVideoSize& other) const
    {
        return width == other.width && height == other.height;
    }
    bool operator!=(const KLVideoSize& other) const { return !(*this == other); }
};

struct KLVideoPoint
{
    float x = 0;
    float y = 0;

    bool operator==(const KLVideoPoint& other) const { return x == other.x && y == other.y; }
};

struct KLVideoRect
{
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const KLVideoRect& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!=(const KLVideoRect& other) const { return !(*this == other); }
};

// The smallest rectangle of whole points that holds `rect` (left and bottom
// rounded down, right and top up); the zero rectangle for an empty one.
KLVideoRect KLIntegralRect(const KLVideoRect& rect);
// `inner` moved so that its centre has the x of `outer`'s centre; its
// width, height and y stay.
KLVideoRect KLCenterRectInRectHorizontally(const KLVideoRect& inner, const KLVideoRect& outer);

}  // namespace klgui
