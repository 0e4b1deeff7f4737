/*
 * Turns whiteboard changes into small repaints of one kept picture. Note sorts a change into a
 * full redraw, a grown stroke or a pixel area, and a pending full redraw swallows the rest. Draw
 * then either replaces the bitmap or extends the grown strokes first and redraws the areas second,
 * since strokes under other shapes add areas of their own. Coverage outlives a Draw so that a
 * stroke can go on growing.
 */
#include "gui/widgets/whiteboard/overlay/WhiteboardPictureCache.h"

#include <algorithm>
#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"
#include "gui/widgets/whiteboard/overlay/OverlayPicture.h"

namespace klgui
{

namespace
{

// The pixels the stroke's segments from point `from` on can draw on.
WhiteboardPixelRect SegmentsArea(const WhiteboardPolygon& stroke, std::size_t from, int width,
                                 int height)
{
    const std::vector<WhiteboardPoint>& points = stroke.points;
    // `from` counts points already drawn, so the first new segment starts at the last of them:
    // with 3 of 5 drawn it starts at index 2 and takes in segments 2-3 and 3-4. With no new point
    // the area is empty.
    from = from == 0 ? 0 : from - 1;
    if (from + 1 >= points.size())
    {
        return {};
    }
    double left = points[from].x;
    double right = left;
    double bottom = points[from].y;
    double top = bottom;
    for (std::size_t i = from + 1; i < points.size(); ++i)
    {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        bottom = std::min(bottom, points[i].y);
        top = std::max(top, points[i].y);
    }
    const double radius = std::max(stroke.lineWidth, 1.0) / 2;
    return WhiteboardPixelsAround(
        {left - radius, bottom - radius, right - left + 2 * radius, top - bottom + 2 * radius},
        width, height);
}

klplatform::PictureRect FromTop(const WhiteboardPixelRect& pixels, int height)
{
    // Flips y: in a height of 100, rows 10 to 19 from the bottom become y 80 with height 10.
    return {pixels.left, height - 1 - pixels.top, pixels.right - pixels.left + 1,
            pixels.top - pixels.bottom + 1};
}

}  // namespace

WhiteboardPictureCache::WhiteboardPictureCache(std::shared_ptr<OverlayPicture> picture)
    : m_picture(std::move(picture))
{
}

void WhiteboardPictureCache::AddArea(const WhiteboardPixelRect& area)
{
    if (area.IsEmpty())
    {
        return;
    }
    // Overlapping areas become one, so that no pixel is drawn twice.
    WhiteboardPixelRect merged = area;
    // The search starts over after each merge, because the union can reach an area already passed
    // and erase invalidates the iterator.
    for (bool grew = true; grew;)
    {
        grew = false;
        for (auto it = m_areas.begin(); it != m_areas.end(); ++it)
        {
            if (it->Intersects(merged))
            {
                merged = merged.Union(*it);
                m_areas.erase(it);
                grew = true;
                break;
            }
        }
    }
    m_areas.push_back(merged);
}

void WhiteboardPictureCache::Note(const WhiteboardChange& change,
                                  const KLWidgetWhiteboardOverlayView& view)
{
    if (m_all)
    {
        return;
    }
    if (change.all)
    {
        m_all = true;
        m_areas.clear();
        m_grown.clear();
        m_coverage.clear();
        return;
    }
    if (!change.grownStroke.empty())
    {
        // The first growth since the last drawing says what was drawn.
        m_grown.emplace(change.grownStroke, change.pointsBefore);
    }
    if (change.area)
    {
        AddArea(WhiteboardPixelsAround(*change.area, static_cast<int>(view.GetWidth()),
                                       static_cast<int>(view.GetHeight())));
    }
}

void WhiteboardPictureCache::Draw(const KLWidgetWhiteboardOverlayView& view)
{
    const auto current = m_picture->GetBitmap();
    const int width = static_cast<int>(view.GetWidth());
    const int height = static_cast<int>(view.GetHeight());
    if (m_all || !current || static_cast<int>(current->GetWidth()) != width ||
        static_cast<int>(current->GetHeight()) != height)
    {
        m_all = false;
        m_areas.clear();
        m_grown.clear();
        m_coverage.clear();
        m_picture->SetBitmap(view.Snapshot());
        return;
    }
    m_picture->Paint(
        [&](klshared::CBitmapBuffer& bitmap)
        {
            std::vector<WhiteboardPixelRect> changed;
            for (const auto& [key, pointsBefore] : m_grown)
            {
                auto stroke = view.Stroke(key);
                if (!stroke)
                {
                    m_coverage.erase(key);
                    continue;
                }
                const WhiteboardPolygon& polygon = stroke->first;
                auto found = m_coverage.find(key);
                if (found == m_coverage.end())
                {
                    // Drawn whole before: what its earlier points cover.
                    found = m_coverage.emplace(key, WhiteboardStrokeCoverage()).first;
                    WhiteboardPolygon earlier = polygon;
                    // The min keeps resize from adding default points when the stroke is now
                    // shorter than noted.
                    earlier.points.resize(std::min(pointsBefore, polygon.points.size()));
                    PaintStrokeSegments(bitmap, earlier, found->second, false);
                }
                // Taken before PaintStrokeSegments, which moves found->second.points on to the end
                // of the stroke.
                const WhiteboardPixelRect area =
                    SegmentsArea(polygon, found->second.points, width, height);
                // Under a later shape the segments are drawn with everything
                // over them, in their area.
                const bool onTop = view.IsTopmostOver(key, area);
                // Marks the new pixels even when it paints none, so that later growth on top does
                // not blend over them again.
                const WhiteboardPixelRect painted =
                    PaintStrokeSegments(bitmap, polygon, found->second, onTop);
                if (onTop)
                {
                    changed.push_back(painted);
                }
                else
                {
                    AddArea(area);
                }
                if (!stroke->second)
                {
                    // Coverage takes a byte a pixel, about 2 MB at 1920 × 1080, so it is kept only
                    // while the view's flag for the stroke is set.
                    m_coverage.erase(found);
                }
            }
            for (const WhiteboardPixelRect& area : m_areas)
            {
                // This clears the area before drawing, so segments just painted inside it are not
                // blended twice.
                RasteriseWhiteboardInto(bitmap, view.DrawOver(area), area);
                changed.push_back(area);
            }
            std::vector<klplatform::PictureRect> rects;
            for (const WhiteboardPixelRect& pixels : changed)
            {
                // Growth outside the picture leaves an empty rectangle; when no rectangle remains,
                // OverlayPicture::Paint announces nothing.
                if (!pixels.IsEmpty())
                {
                    rects.push_back(FromTop(pixels, height));
                }
            }
            return rects;
        });
    m_areas.clear();
    m_grown.clear();
}

}  // namespace klgui
