/*
 * Draws whiteboard shapes in software, pixel by pixel, into 32-bit bitmaps. RasteriseWhiteboard
 * makes a whole picture, RasteriseWhiteboardInto redoes a clipped part, and PaintStrokeSegments
 * extends one stroke; all of them work through a WhiteboardCanvas, which cuts shapes to its clip
 * and blends colours. Pixels are tested at their centres, x + 0.5 and y + 0.5, with y counted up
 * from the bottom row. A coverage mask makes a stroke touch a pixel once, and the same distance
 * test serves whole and growing strokes, so both give the same pixels.
 */
#include "gui/widgets/whiteboard/overlay/WhiteboardRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"

namespace klgui
{

namespace
{

// A pixel bound of a coordinate, clamped in floating point first: points
// of a partner's commands reach far beyond any picture.
int FloorWithin(double value, int low, int high)
{
    // The negated comparison also catches NaN, which becomes `low`. Casting a double outside the
    // range of int would be undefined, so the cast comes after both checks.
    if (!(value >= low))
    {
        return low;
    }
    if (!(value <= high))
    {
        return high;
    }
    return static_cast<int>(std::floor(value));
}

// Rounds up where FloorWithin rounds down: within 0 to 10, 4.2 gives 5, 12 gives 10 and NaN gives
// 0.
int CeilWithin(double value, int low, int high)
{
    if (!(value >= low))
    {
        return low;
    }
    if (!(value <= high))
    {
        return high;
    }
    return static_cast<int>(std::ceil(value));
}

// Projects the point onto the line and clamps t to the segment, so past an end the distance is to
// that end point, which makes the caps round. From (0, 0) to (10, 0), the point (13, 4) has t 1.3,
// clamped to 1, and distance 5. A segment of no length keeps t 0 and draws a dot.
double DistanceToSegment(double px, double py, WhiteboardPoint a, WhiteboardPoint b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0;
    if (lengthSquared > 0)
    {
        t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / lengthSquared, 0.0, 1.0);
    }
    const double cx = a.x + t * dx - px;
    const double cy = a.y + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

// A view of a bitmap limited to a clip that is cut to the bitmap's bounds. Paint and RowAt check
// no bounds themselves; the loops that call them run over boxes already intersected with the clip.
// The bitmap is held by reference and must outlive the canvas.
class WhiteboardCanvas
{
public:
    WhiteboardCanvas(klshared::CBitmapBuffer& bitmap, const WhiteboardPixelRect& clip)
        : m_bitmap(bitmap),
          m_width(static_cast<int>(bitmap.GetWidth())),
          m_height(static_cast<int>(bitmap.GetHeight())),
          m_clip(clip.Intersection({0, 0, m_width - 1, m_height - 1}))
    {
    }

    const WhiteboardPixelRect& GetClip() const { return m_clip; }

    // Zero words are transparent pixels. The clip must not be empty: a right bound two below the
    // left would turn into a huge byte count. RasteriseWhiteboardInto returns early for that
    // reason.
    void Clear()
    {
        for (int y = m_clip.bottom; y <= m_clip.top; ++y)
        {
            std::memset(RowAt(y) + m_clip.left, 0,
                        std::size_t(m_clip.right - m_clip.left + 1) * sizeof(std::uint32_t));
        }
    }

    void Polygon(const WhiteboardPolygon& polygon)
    {
        // The outline comes first, so the fill blends over its inner half. An open polygon is not
        // filled even when it has a fill colour.
        if (polygon.lineColor)
        {
            Stroke(polygon, *polygon.lineColor);
        }
        if (polygon.fillColor && polygon.closed)
        {
            Fill(polygon, *polygon.fillColor);
        }
    }

    void TextBox(const WhiteboardTextRun& run, double width, double height)
    {
        WhiteboardPolygon box;
        box.points = {run.origin,
                      {run.origin.x, run.origin.y + height},
                      {run.origin.x + width, run.origin.y + height},
                      {run.origin.x + width, run.origin.y}};
        box.closed = true;
        box.lineWidth = 1;
        Stroke(box, run.color);
    }

    // The segments of `points` from `first` on, each pixel once over what
    // `covered` (one byte a pixel of the whole picture) holds already.
    WhiteboardPixelRect GrowStroke(const WhiteboardPolygon& stroke, std::size_t first,
                                   std::vector<std::uint8_t>& covered, bool paint)
    {
        WhiteboardPixelRect changed;
        const std::vector<WhiteboardPoint>& points = stroke.points;
        const double radius = Radius(stroke);
        const WhiteboardColor color = stroke.lineColor.value_or(WhiteboardColor::Clear());
        for (std::size_t i = first; i + 1 < points.size(); ++i)
        {
            const WhiteboardPixelRect box = SegmentBox(points[i], points[i + 1], radius);
            // Grows by the segment's box and not by the pixels painted, so the answer can be
            // larger than the real change and does not depend on `paint`.
            changed = changed.Union(box);
            // The mask's area is the whole picture, not the clip, so an index in `covered` stays
            // valid from one call to the next.
            ForEachSegmentPixel(points[i], points[i + 1], radius, box,
                                {0, 0, m_width - 1, m_height - 1}, covered,
                                [&](int x, int y)
                                {
                                    if (paint && stroke.lineColor)
                                    {
                                        Paint(x, y, color, stroke.erase);
                                    }
                                });
        }
        return changed;
    }

private:
    static double Radius(const WhiteboardPolygon& polygon)
    {
        // A width below one (or none) is the thinnest line.
        return std::max(polygon.lineWidth, 1.0) / 2;
    }

    std::uint32_t* RowAt(int y) const
    {
        // Shapes count rows from the bottom and the bitmap from the top: with height 100, y 0 is
        // row 99.
        return reinterpret_cast<std::uint32_t*>(
            m_bitmap.Row(static_cast<std::uint32_t>(m_height - 1 - y)));
    }

    WhiteboardPixelRect Box(double left, double right, double bottom, double top) const
    {
        // Bounds may land one pixel outside the clip, so that a shape wholly beyond it comes out
        // empty. With a clip of 0 to 99, x from 200 to 250 clamps to 100 and 100, and the
        // intersection runs from 100 to 99. Clamping to 99 would leave the edge column in the box.
        const WhiteboardPixelRect box{FloorWithin(left, m_clip.left - 1, m_clip.right + 1),
                                      FloorWithin(bottom, m_clip.bottom - 1, m_clip.top + 1),
                                      CeilWithin(right, m_clip.left - 1, m_clip.right + 1),
                                      CeilWithin(top, m_clip.bottom - 1, m_clip.top + 1)};
        return box.Intersection(m_clip);
    }

    WhiteboardPixelRect SegmentBox(WhiteboardPoint a, WhiteboardPoint b, double radius) const
    {
        return Box(std::min(a.x, b.x) - radius, std::max(a.x, b.x) + radius,
                   std::min(a.y, b.y) - radius, std::max(a.y, b.y) + radius);
    }

    // Every pixel of `box` whose centre lies within `radius` of the segment
    // and that `covered` (one byte a pixel of `area`) does not mark, marked
    // as it is visited. Per row only the span that can hold such pixels is
    // tested: the x of the segment's points within `radius` of the row,
    // widened by the radius and a pixel.
    template <typename Visit>
    static void ForEachSegmentPixel(WhiteboardPoint a, WhiteboardPoint b, double radius,
                                    const WhiteboardPixelRect& box, const WhiteboardPixelRect& area,
                                    std::vector<std::uint8_t>& covered, Visit&& visit)
    {
        // `box` must lie within `area`, since the index into `covered` is not checked.
        const std::size_t spanX = std::size_t(area.right - area.left + 1);
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        for (int y = box.bottom; y <= box.top; ++y)
        {
            const double py = y + 0.5;
            double from = 0;
            double to = 1;
            // A level segment, or one of no length, cannot be divided by dy; its row is tested by
            // height alone and the whole segment is kept.
            if (dy != 0)
            {
                // The stretch of the segment whose y is within the radius of this row. From (0, 0)
                // to (10, 10) with radius 1, row 4 has py 4.5 and t from 0.35 to 0.55, so x runs
                // from 3.5 to 5.5 and pixels 1 to 7 are tested instead of the box's whole width.
                const double t1 = (py - radius - a.y) / dy;
                const double t2 = (py + radius - a.y) / dy;
                from = std::max(0.0, std::min(t1, t2));
                to = std::min(1.0, std::max(t1, t2));
                if (from > to)
                {
                    continue;
                }
            }
            else if (std::abs(a.y - py) > radius)
            {
                continue;
            }
            const double x1 = a.x + from * dx;
            const double x2 = a.x + to * dx;
            // The 0.5 turns a bound on pixel centres into one on pixel indices; the extra pixel
            // takes up rounding, and the distance test below decides.
            const int left = std::max(
                box.left, FloorWithin(std::min(x1, x2) - radius - 0.5, box.left, box.right) - 1);
            const int right = std::min(
                box.right, CeilWithin(std::max(x1, x2) + radius - 0.5, box.left, box.right) + 1);
            const std::size_t row = std::size_t(y - area.bottom) * spanX;
            for (int x = left; x <= right; ++x)
            {
                std::uint8_t& seen = covered[row + std::size_t(x - area.left)];
                if (!seen && DistanceToSegment(x + 0.5, py, a, b) <= radius)
                {
                    seen = 1;
                    visit(x, y);
                }
            }
        }
    }

    void Stroke(const WhiteboardPolygon& polygon, const WhiteboardColor& color)
    {
        const std::vector<WhiteboardPoint>& points = polygon.points;
        if (points.size() < 2)
        {
            // A path of one point draws nothing.
            return;
        }
        const double radius = Radius(polygon);
        std::vector<std::pair<WhiteboardPoint, WhiteboardPoint>> segments;
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
        {
            segments.emplace_back(points[i], points[i + 1]);
        }
        // With two points the closing segment would only retrace the first.
        if (polygon.closed && points.size() > 2)
        {
            segments.emplace_back(points.back(), points.front());
        }
        // Each pixel once, however many segments cover it.
        const WhiteboardPixelRect all = Box(MinX(points) - radius, MaxX(points) + radius,
                                            MinY(points) - radius, MaxY(points) + radius);
        // Must come before the mask is sized, as an empty box can give negative spans.
        if (all.IsEmpty())
        {
            return;
        }
        const int spanX = all.right - all.left + 1;
        // Without the mask, a colour of alpha 0.5 would reach 0.75 where two segments meet. It
        // spans just the clipped stroke, and each segment's box lies within it because both are
        // clamped alike.
        std::vector<std::uint8_t> covered(
            std::size_t(spanX) * std::size_t(all.top - all.bottom + 1), 0);
        for (const auto& segment : segments)
        {
            const WhiteboardPixelRect box = SegmentBox(segment.first, segment.second, radius);
            if (box.IsEmpty())
            {
                continue;
            }
            ForEachSegmentPixel(segment.first, segment.second, radius, box, all, covered,
                                [&](int x, int y) { Paint(x, y, color, polygon.erase); });
        }
    }

    void Fill(const WhiteboardPolygon& polygon, const WhiteboardColor& color)
    {
        const std::vector<WhiteboardPoint>& points = polygon.points;
        if (points.size() < 3)
        {
            return;
        }
        const WhiteboardPixelRect box = Box(MinX(points), MaxX(points), MinY(points), MaxY(points));
        for (int y = box.bottom; y <= box.top; ++y)
        {
            const double py = y + 0.5;
            for (int x = box.left; x <= box.right; ++x)
            {
                const double px = x + 0.5;
                bool inside = false;
                // Counts the edges crossed to the right of the pixel centre; an odd count is
                // inside, so a part wound over twice is a hole. Starting j at the last point
                // closes the outline. In a square from 0 to 4, the centre (1.5, 1.5) crosses only
                // the edge at x 4.
                for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
                {
                    const WhiteboardPoint& pi = points[i];
                    const WhiteboardPoint& pj = points[j];
                    // The first test passes only edges with ends on different sides of the row, so
                    // the division never meets pj.y equal to pi.y, and a vertex shared by two
                    // edges is not counted twice in passing.
                    if ((pi.y > py) != (pj.y > py) &&
                        px < (pj.x - pi.x) * (py - pi.y) / (pj.y - pi.y) + pi.x)
                    {
                        inside = !inside;
                    }
                }
                if (inside)
                {
                    Paint(x, y, color, polygon.erase);
                }
            }
        }
    }

    // Source over the pixel; an erasing shape clears it.
    void Paint(int x, int y, const WhiteboardColor& color, bool erase)
    {
        std::uint32_t& pixel = RowAt(y)[x];
        if (erase)
        {
            pixel = 0;
            return;
        }
        const double sa = std::clamp(color.alpha, 0.0, 1.0);
        const double da = ((pixel >> 24) & 0xFF) / 255.0;
        const double oa = sa + da * (1 - sa);
        // Nothing visible remains, and the blend below would divide by zero.
        if (oa <= 0)
        {
            pixel = 0;
            return;
        }
        // Reads `pixel` by reference, so the new word is stored only after all three channels are
        // computed.
        const auto blend = [&](unsigned source, unsigned shift)
        {
            const double destination = (pixel >> shift) & 0xFF;
            // Colours are not premultiplied, hence the division by the resulting alpha. Red at
            // alpha 0.5 over opaque white gives 255, 128, 128 and alpha 255; over a clear pixel it
            // stays pure red with alpha 128.
            const double value = (source * sa + destination * da * (1 - sa)) / oa;
            return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 255.0)));
        };
        const std::uint32_t red = blend(color.red & 0xFF, 16);
        const std::uint32_t green = blend(color.green & 0xFF, 8);
        const std::uint32_t blue = blend(color.blue & 0xFF, 0);
        const auto alpha = static_cast<std::uint32_t>(std::lround(oa * 255));
        pixel = (alpha << 24) | (red << 16) | (green << 8) | blue;
    }

    // This and the three below dereference the found element, so `points` must not be empty;
    // Stroke and Fill check their counts first.
    static double MinX(const std::vector<WhiteboardPoint>& points)
    {
        return std::min_element(points.begin(), points.end(),
                                [](auto& a, auto& b) { return a.x < b.x; })
            ->x;
    }
    static double MaxX(const std::vector<WhiteboardPoint>& points)
    {
        return std::max_element(points.begin(), points.end(),
                                [](auto& a, auto& b) { return a.x < b.x; })
            ->x;
    }
    static double MinY(const std::vector<WhiteboardPoint>& points)
    {
        return std::min_element(points.begin(), points.end(),
                                [](auto& a, auto& b) { return a.y < b.y; })
            ->y;
    }
    static double MaxY(const std::vector<WhiteboardPoint>& points)
    {
        return std::max_element(points.begin(), points.end(),
                                [](auto& a, auto& b) { return a.y < b.y; })
            ->y;
    }

    klshared::CBitmapBuffer& m_bitmap;
    // The width and height stay declared before m_clip, whose initialiser reads them: members are
    // initialised in order of declaration.
    const int m_width;
    const int m_height;
    const WhiteboardPixelRect m_clip;
};

// Items are drawn in list order, so later ones blend over or erase earlier ones.
void DrawList(WhiteboardCanvas& canvas, const WhiteboardDrawingList& list)
{
    for (const auto& item : list.items)
    {
        if (const auto* polygon = std::get_if<WhiteboardPolygon>(&item))
        {
            canvas.Polygon(*polygon);
        }
        else if (const auto* run = std::get_if<WhiteboardTextRun>(&item))
        {
            const auto size = WhiteboardTextSize(run->text, run->font);
            canvas.TextBox(*run, size.first, size.second);
        }
    }
}

}  // namespace

bool WhiteboardPixelRect::Intersects(const WhiteboardPixelRect& other) const
{
    return !Intersection(other).IsEmpty();
}

WhiteboardPixelRect WhiteboardPixelRect::Intersection(const WhiteboardPixelRect& other) const
{
    // Rectangles that do not overlap give crossed bounds, which IsEmpty reports. As bounds are
    // inclusive, 0 to 4 and 5 to 9 only touch: the result runs from 5 to 4.
    return {std::max(left, other.left), std::max(bottom, other.bottom),
            std::min(right, other.right), std::min(top, other.top)};
}

WhiteboardPixelRect WhiteboardPixelRect::Union(const WhiteboardPixelRect& other) const
{
    // The bounds of an empty rectangle must not count: a default one would pull the union of 50 to
    // 60 down to 0.
    if (IsEmpty())
    {
        return other;
    }
    if (other.IsEmpty())
    {
        return *this;
    }
    return {std::min(left, other.left), std::min(bottom, other.bottom),
            std::max(right, other.right), std::max(top, other.top)};
}

WhiteboardPixelRect WhiteboardPixelsAround(const WhiteboardRect& rect, int width, int height)
{
    const double left = std::min(rect.x, rect.x + rect.width);
    const double right = std::max(rect.x, rect.x + rect.width);
    const double bottom = std::min(rect.y, rect.y + rect.height);
    const double top = std::max(rect.y, rect.y + rect.height);
    // The clamp leaves room for the spare pixel: a shape far to the left ends at -2 + 1 = -1 and
    // stays empty after the intersection. In a wide picture, x from 10.2 to 12.5 gives 9 to 14.
    const WhiteboardPixelRect pixels{
        FloorWithin(left, -2, width + 1) - 1, FloorWithin(bottom, -2, height + 1) - 1,
        CeilWithin(right, -2, width + 1) + 1, CeilWithin(top, -2, height + 1) + 1};
    return pixels.Intersection({0, 0, width - 1, height - 1});
}

std::shared_ptr<klshared::CBitmapBuffer> RasteriseWhiteboard(const WhiteboardDrawingList& list,
                                                             double width, double height)
{
    // Written negated so that NaN is refused too; the upper limit keeps the casts in range. A
    // fraction is cut off, so 99.7 makes 99 pixels.
    if (!(width >= 1) || !(height >= 1) || width > 1e6 || height > 1e6)
    {
        return nullptr;
    }
    const auto pixelsWide = static_cast<std::uint32_t>(width);
    const auto pixelsHigh = static_cast<std::uint32_t>(height);
    if (!klshared::CBitmapBuffer::IsWithinScreenLimits(pixelsWide, pixelsHigh, 32))
    {
        return nullptr;
    }
    auto bitmap = std::make_shared<klshared::CBitmapBuffer>(
        pixelsWide, pixelsHigh, 32, 0, klshared::Dimensions{pixelsWide, pixelsHigh},
        klshared::CBitmapBuffer::ColorFormat::Default);
    WhiteboardCanvas canvas(
        *bitmap, {0, 0, static_cast<int>(pixelsWide) - 1, static_cast<int>(pixelsHigh) - 1});
    // Paint blends with what a pixel holds, so the words must be zero before the first shape.
    canvas.Clear();
    DrawList(canvas, list);
    return bitmap;
}

void RasteriseWhiteboardInto(klshared::CBitmapBuffer& bitmap, const WhiteboardDrawingList& list,
                             const WhiteboardPixelRect& clip)
{
    WhiteboardCanvas canvas(bitmap, clip);
    if (canvas.GetClip().IsEmpty())
    {
        return;
    }
    canvas.Clear();
    DrawList(canvas, list);
}

WhiteboardPixelRect PaintStrokeSegments(klshared::CBitmapBuffer& bitmap,
                                        const WhiteboardPolygon& stroke,
                                        WhiteboardStrokeCoverage& coverage, bool paint)
{
    const int width = static_cast<int>(bitmap.GetWidth());
    const int height = static_cast<int>(bitmap.GetHeight());
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    // A fresh mask, or one for another picture size, starts over with no points, so the whole
    // stroke counts as new.
    if (coverage.covered.size() != pixels)
    {
        coverage.covered.assign(pixels, 0);
        coverage.points = 0;
    }
    // Steps back to the last known point, where the joining segment begins: 3 points known means
    // starting at index 2.
    const std::size_t first = coverage.points == 0 ? 0 : coverage.points - 1;
    // Set before the early return, so the count moves on for a closed polygon too, though none of
    // its segments are marked.
    coverage.points = stroke.points.size();
    if (stroke.closed || pixels == 0)
    {
        return {};
    }
    WhiteboardCanvas canvas(bitmap, {0, 0, width - 1, height - 1});
    return canvas.GrowStroke(stroke, first, coverage.covered, paint);
}

}  // namespace klgui
