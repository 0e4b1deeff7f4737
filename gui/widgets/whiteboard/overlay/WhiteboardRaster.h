#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/widgets/whiteboard/overlay/WhiteboardShapes.h"

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

// Whole pixels of a whiteboard picture, both bounds included: x to the
// right, y up from the bottom row (the view's points; pixel (x, y) is the
// point square from x to x + 1). Empty when a bound lies below the other.
struct WhiteboardPixelRect
{
    int left = 0;
    int bottom = 0;
    int right = -1;
    int top = -1;

    bool IsEmpty() const { return right < left || top < bottom; }
    std::uint64_t Area() const
    {
        return IsEmpty() ? 0
                         : std::uint64_t(std::int64_t{right} - left + 1) *
                               std::uint64_t(std::int64_t{top} - bottom + 1);
    }
    bool Intersects(const WhiteboardPixelRect& other) const;
    WhiteboardPixelRect Intersection(const WhiteboardPixelRect& other) const;
    // The smallest rectangle holding both (the other one when this is empty).
    WhiteboardPixelRect Union(const WhiteboardPixelRect& other) const;
    bool operator==(const WhiteboardPixelRect& other) const
    {
        return left == other.left && bottom == other.bottom && right == other.right &&
               top == other.top;
    }
};

// The pixels of a picture of width × height whose drawing a shape within
// `rect` (points) can change, with one pixel to spare on every side.
WhiteboardPixelRect WhiteboardPixelsAround(const WhiteboardRect& rect, int width, int height);

// Draws the list into a new 32-bit picture (0xAARRGGBB words, not
// premultiplied) of width × height whole pixels, transparent where nothing
// is drawn; points are from the bottom left, rows from the top. Strokes
// have round caps, polygons are filled by the even-odd rule, an erasing
// polygon clears what it covers, and a text is drawn as its box. Empty for
// an empty size or one beyond the screen limits. Any thread.
std::shared_ptr<klshared::CBitmapBuffer> RasteriseWhiteboard(const WhiteboardDrawingList& list,
                                                             double width, double height);

// Clears `clip` of a picture that RasteriseWhiteboard made and draws the
// list there again; the pixels inside come out as a whole new picture of
// the list has them, those outside stay. Any thread.
void RasteriseWhiteboardInto(klshared::CBitmapBuffer& bitmap, const WhiteboardDrawingList& list,
                             const WhiteboardPixelRect& clip);

// The pixels a stroke covers, one byte each over the whole picture (rows
// from the bottom), for drawing a growing stroke point by point.
struct WhiteboardStrokeCoverage
{
    std::vector<std::uint8_t> covered;
    // The stroke's points whose segments are in `covered`.
    std::size_t points = 0;
};

// Draws the segments of an open stroke (a polygon that is not closed) from
// its point `coverage.points - 1` on over the picture, each pixel that no
// earlier segment of the stroke covered, and marks them covered; with
// `paint` false it only marks them. When nothing lies over the stroke, the
// picture is then the one RasteriseWhiteboard gives. Answers the pixels
// the new segments may have changed. Any thread.
WhiteboardPixelRect PaintStrokeSegments(klshared::CBitmapBuffer& bitmap,
                                        const WhiteboardPolygon& stroke,
                                        WhiteboardStrokeCoverage& coverage, bool paint);

}  // namespace klgui
