// Whiteboard commands (type 60) of partners as the overlay draws them: a
// run of whole command records, each parsed into its draw command and
// rendered into the overlay of a small monitor, whose picture is drawn as
// the changes come. After every command the picture shown is the one the
// shapes give drawn whole, and the work is bounded by what the command
// changed: every pixel drawn again lies within the shapes whose printed
// lines changed, before or after the command, and a point added to a
// stroke draws only around its new segment.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayWindow.h"
#include "gui/widgets/whiteboard/overlay/WhiteboardRaster.h"
#include "gui/widgets/whiteboard/render/CommandRendererOSX.h"
#include "platform/application/windows/WindowPicture.h"
#include "tests/support/gui/OverlayOnlyWhiteboardMediator.h"
#include "tests/support/gui/ShownOverlayPicture.h"

namespace whiteboard_drawing_fuzz
{

constexpr int kDrawingWidth = 96;
constexpr int kDrawingHeight = 64;

// Every shape's line and drawn pixels, by key.
struct Shapes
{
    std::map<std::string, std::string> lines;
    std::map<std::string, klgui::WhiteboardPixelRect> pixels;
};

Shapes ShapesOf(const klgui::KLWidgetWhiteboardOverlayView& view)
{
    Shapes shapes;
    const auto state = view.GetState();
    const auto forms = state.forms.find(view.GetCurrentMonitor());
    for (const std::string& key : view.ShapeKeys())
    {
        shapes.lines[key] = view.DescribeShape(key);
        if (forms != state.forms.end())
        {
            const auto form = forms->second.find(key);
            if (form != forms->second.end() && form->second)
            {
                shapes.pixels[key] = klgui::WhiteboardPixelsAround(form->second->DrawnRect(),
                                                                   kDrawingWidth, kDrawingHeight);
            }
        }
    }
    return shapes;
}

klgui::WhiteboardPixelRect Grown(const klgui::WhiteboardPixelRect& rect, int by)
{
    if (rect.IsEmpty())
    {
        return rect;
    }
    return {rect.left - by, rect.bottom - by, rect.right + by, rect.top + by};
}

bool Within(const klgui::WhiteboardPixelRect& inner, const klgui::WhiteboardPixelRect& outer)
{
    return inner.IsEmpty() || inner.Intersection(outer) == inner;
}

bool ShownIsWhole(klgui::KLWidgetWhiteboardOverlayWindow& overlay)
{
    return kltest::ShowsOverlayWhole(*overlay.GetWindow()->GetPicture(), *overlay.GetOverlayView());
}

// What a stroke's new points may draw on: their segments' box grown by the
// line's half width and two pixels.
klgui::WhiteboardPixelRect NewSegmentsArea(const klgui::WhiteboardPolygon& stroke,
                                           std::size_t pointsBefore)
{
    const auto& points = stroke.points;
    const std::size_t from = pointsBefore == 0 ? 0 : pointsBefore - 1;
    if (from >= points.size())
    {
        return {};
    }
    double left = points[from].x;
    double right = left;
    double bottom = points[from].y;
    double top = bottom;
    for (std::size_t i = from; i < points.size(); ++i)
    {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        bottom = std::min(bottom, points[i].y);
        top = std::max(top, points[i].y);
    }
    const double radius = std::max(stroke.lineWidth, 1.0) / 2 + 2;
    return klgui::WhiteboardPixelsAround(
        {left - radius, bottom - radius, right - left + 2 * radius, top - bottom + 2 * radius},
        kDrawingWidth, kDrawingHeight);
}

}  // namespace whiteboard_drawing_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace whiteboard_drawing_fuzz;
    klfuzz::SilenceLoggingOnce();
    klgui::KLWidgetWhiteboardOverlayWindow overlay;
    overlay.SetFrame({0, 0, kDrawingWidth, kDrawingHeight});
    const auto view = overlay.GetOverlayView();
    kltest::OverlayOnlyWhiteboardMediator mediator(view);
    klgui::CommandRendererOSX renderer(&mediator);
    std::vector<klplatform::PictureRect> redrawn;
    const auto picture = overlay.GetWindow()->GetPicture();
    const int handler =
        picture->AddUpdateHandler([&redrawn](const std::vector<klplatform::PictureRect>& rects)
                                  { redrawn.insert(redrawn.end(), rects.begin(), rects.end()); });
    klfuzz::ForEachCommandRecord(
        data, size, 64,
        [&](const klhelper::BCommand& command)
        {
            const Shapes before = ShapesOf(*view);
            std::map<std::string, std::size_t> strokePoints;
            for (const auto& entry : before.lines)
            {
                if (const auto stroke = view->Stroke(entry.first))
                {
                    strokePoints[entry.first] = stroke->first.points.size();
                }
            }
            redrawn.clear();
            renderer.Render(klgui::ParseWhiteboardDrawCommand(command));
            klfuzz::Require(ShownIsWhole(overlay));

            const Shapes after = ShapesOf(*view);
            klgui::WhiteboardPixelRect allowed;
            std::vector<std::string> changed;
            for (const auto& entry : after.lines)
            {
                const auto was = before.lines.find(entry.first);
                if (was == before.lines.end() || was->second != entry.second)
                {
                    changed.push_back(entry.first);
                }
            }
            for (const std::string& key : changed)
            {
                for (const Shapes* shapes : {&before, &after})
                {
                    const auto found = shapes->pixels.find(key);
                    if (found != shapes->pixels.end())
                    {
                        allowed = allowed.Union(Grown(found->second, 1));
                    }
                }
                // A stroke that grew draws around its new segments alone.
                const auto points = strokePoints.find(key);
                const auto stroke = view->Stroke(key);
                if (changed.size() == 1 && points != strokePoints.end() && stroke &&
                    stroke->first.points.size() > points->second)
                {
                    allowed = NewSegmentsArea(stroke->first, points->second);
                }
            }
            for (const klplatform::PictureRect& rect : redrawn)
            {
                const klgui::WhiteboardPixelRect pixels{
                    rect.x, kDrawingHeight - rect.y - rect.height, rect.x + rect.width - 1,
                    kDrawingHeight - 1 - rect.y};
                klfuzz::Require(!changed.empty() && Within(pixels, allowed));
            }
        });
    picture->RemoveUpdateHandler(handler);
    return 0;
}
