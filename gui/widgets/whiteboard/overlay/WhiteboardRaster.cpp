#include "gui/widgets/whiteboard/overlay/WhiteboardRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codec/bitmap/CBitmapBuffer.h"

namespace klgui
{

namespace
{

class WhiteboardCanvas
{
public:
    WhiteboardCanvas(klshared::CBitmapBuffer& bitmap)
        : m_bitmap(bitmap),
          m_width(static_cast<int>(bitmap.GetWidth())),
          m_height(static_cast<int>(bitmap.GetHeight()))
    {
    }

    void Polygon(const WhiteboardPolygon& polygon)
    {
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

private:
    // Pixel centres of the view's points: x right, y up from the bottom.
    struct Bounds
    {
        int left, right, bottom, top;
    };

    Bounds Clip(double left, double right, double bottom, double top) const
    {
        Bounds bounds;
        bounds.left = std::max(0, static_cast<int>(std::floor(left)));
        bounds.right = std::min(m_width - 1, static_cast<int>(std::ceil(right)));
        bounds.bottom = std::max(0, static_cast<int>(std::floor(bottom)));
        bounds.top = std::min(m_height - 1, static_cast<int>(std::ceil(top)));
        return bounds;
    }

    void Stroke(const WhiteboardPolygon& polygon, const WhiteboardColor& color)
    {
        const std::vector<WhiteboardPoint>& points = polygon.points;
        if (points.empty())
        {
            return;
        }
        // A width below one (or none) is the thinnest line.
        const double radius = std::max(polygon.lineWidth, 1.0) / 2;
        std::vector<std::pair<WhiteboardPoint, WhiteboardPoint>> segments;
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
        {
            segments.emplace_back(points[i], points[i + 1]);
        }
        if (polygon.closed && points.size() > 2)
        {
            segments.emplace_back(points.back(), points.front());
        }
        if (segments.empty())
        {
            // A path of one point draws nothing.
            return;
        }
        // Each pixel once, however many segments cover it.
        std::vector<std::uint8_t> covered;
        const Bounds all = Clip(MinX(points) - radius, MaxX(points) + radius, MinY(points) - radius,
                                MaxY(points) + radius);
        if (all.left > all.right || all.bottom > all.top)
        {
            return;
        }
        const int spanX = all.right - all.left + 1;
        covered.assign(static_cast<std::size_t>(spanX) * (all.top - all.bottom + 1), 0);
        for (const auto& segment : segments)
        {
            const WhiteboardPoint a = segment.first;
            const WhiteboardPoint b = segment.second;
            const Bounds box = Clip(std::min(a.x, b.x) - radius, std::max(a.x, b.x) + radius,
                                    std::min(a.y, b.y) - radius, std::max(a.y, b.y) + radius);
            for (int y = box.bottom; y <= box.top; ++y)
            {
                for (int x = box.left; x <= box.right; ++x)
                {
                    std::uint8_t& seen =
                        covered[static_cast<std::size_t>(y - all.bottom) * spanX + (x - all.left)];
                    if (!seen && DistanceToSegment(x + 0.5, y + 0.5, a, b) <= radius)
                    {
                        seen = 1;
                        Paint(x, y, color, polygon.erase);
                    }
                }
            }
        }
    }

    void Fill(const WhiteboardPolygon& polygon, const WhiteboardColor& color)
    {
        const std::vector<WhiteboardPoint>& points = polygon.points;
        if (points.size() < 3)
        {
            return;
        }
        const Bounds box = Clip(MinX(points), MaxX(points), MinY(points), MaxY(points));
        for (int y = box.bottom; y <= box.top; ++y)
        {
            const double py = y + 0.5;
            for (int x = box.left; x <= box.right; ++x)
            {
                const double px = x + 0.5;
                bool inside = false;
                for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
                {
                    const WhiteboardPoint& pi = points[i];
                    const WhiteboardPoint& pj = points[j];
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

    static double DistanceToSegment(double px, double py, WhiteboardPoint a, WhiteboardPoint b)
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

    // Source over the pixel; an erasing shape clears it.
    void Paint(int x, int y, const WhiteboardColor& color, bool erase)
    {
        auto* row = reinterpret_cast<std::uint32_t*>(
            m_bitmap.Row(static_cast<std::uint32_t>(m_height - 1 - y)));
        std::uint32_t& pixel = row[x];
        if (erase)
        {
            pixel = 0;
            return;
        }
        const double sa = std::clamp(color.alpha, 0.0, 1.0);
        const double da = ((pixel >> 24) & 0xFF) / 255.0;
        const double oa = sa + da * (1 - sa);
        if (oa <= 0)
        {
            pixel = 0;
            return;
        }
        const auto blend = [&](unsigned source, unsigned shift)
        {
            const double destination = (pixel >> shift) & 0xFF;
            const double value = (source * sa + destination * da * (1 - sa)) / oa;
            return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 255.0)));
        };
        const std::uint32_t red = blend(color.red & 0xFF, 16);
        const std::uint32_t green = blend(color.green & 0xFF, 8);
        const std::uint32_t blue = blend(color.blue & 0xFF, 0);
        const auto alpha = static_cast<std::uint32_t>(std::lround(oa * 255));
        pixel = (alpha << 24) | (red << 16) | (green << 8) | blue;
    }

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
    const int m_width;
    const int m_height;
};

}  // namespace

std::shared_ptr<klshared::CBitmapBuffer> RasteriseWhiteboard(const WhiteboardDrawingList& list,
                                                             double width, double height)
{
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
    for (std::uint32_t y = 0; y < pixelsHigh; ++y)
    {
        std::memset(bitmap->Row(y), 0, std::size_t{pixelsWide} * 4);
    }
    WhiteboardCanvas canvas(*bitmap);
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
    return bitmap;
}

}  // namespace klgui
