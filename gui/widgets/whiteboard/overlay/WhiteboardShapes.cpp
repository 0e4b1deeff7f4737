#include "gui/widgets/whiteboard/overlay/WhiteboardShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

namespace
{

constexpr double kOutlineMargin = 25;
constexpr double kBubbleLineWidth = 5;
// Points of one quarter of an oval.
constexpr int kOvalSegmentsPerQuarter = 8;
// The headless text measure is that of a 12-point font; other sizes scale.
constexpr double kMeasuredFontSize = 12;

std::string FormatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string FormatPoint(WhiteboardPoint point)
{
    return FormatNumber(point.x) + "," + FormatNumber(point.y);
}

std::string FormatColor(const std::optional<WhiteboardColor>& color)
{
    if (!color)
    {
        return "none";
    }
    if (color->alpha == 0)
    {
        return "clear";
    }
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", color->HexRGB());
    std::string described = text;
    if (color->alpha != 1.0)
    {
        described += "/" + FormatNumber(color->alpha);
    }
    return described;
}

WhiteboardRect GrowRect(const WhiteboardRect& rect, double by)
{
    const double left = std::min(rect.x, rect.x + rect.width);
    const double bottom = std::min(rect.y, rect.y + rect.height);
    return {left - by, bottom - by, std::abs(rect.width) + 2 * by, std::abs(rect.height) + 2 * by};
}

}  // namespace

WhiteboardRect UniteWhiteboardRects(const WhiteboardRect& a, const WhiteboardRect& b)
{
    const double left = std::min(a.x, b.x);
    const double bottom = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double top = std::max(a.y + a.height, b.y + b.height);
    return {left, bottom, right - left, top - bottom};
}

std::shared_ptr<WhiteboardBezierPath> WhiteboardBezierPath::Copy() const
{
    auto copy = std::make_shared<WhiteboardBezierPath>();
    CopyAttributesTo(*copy);
    return copy;
}

void WhiteboardBezierPath::CopyAttributesTo(WhiteboardBezierPath& copy) const
{
    copy.inverted = inverted;
    copy.lineWidth = lineWidth;
    copy.startPoint = startPoint;
    copy.fillColor = fillColor;
    copy.lineColor = lineColor;
    copy.SetChangeable(IsChangeable());
}

void WhiteboardBezierPath::AddPoint(WhiteboardPoint point)
{
    if (m_points.empty())
    {
        m_bounds = {point.x, point.y, 0, 0};
    }
    else
    {
        const double left = std::min(m_bounds.x, point.x);
        const double bottom = std::min(m_bounds.y, point.y);
        const double right = std::max(m_bounds.x + m_bounds.width, point.x);
        const double top = std::max(m_bounds.y + m_bounds.height, point.y);
        m_bounds = {left, bottom, right - left, top - bottom};
    }
    m_points.push_back(point);
    m_pointsText += " " + FormatPoint(point);
}

void WhiteboardBezierPath::MoveTo(WhiteboardPoint point)
{
    AddPoint(point);
}

void WhiteboardBezierPath::LineTo(WhiteboardPoint point)
{
    AddPoint(point);
}

void WhiteboardBezierPath::ClosePath()
{
    m_closed = true;
}

WhiteboardRect WhiteboardBezierPath::Bounds() const
{
    return m_bounds;
}

WhiteboardRect WhiteboardBezierPath::DrawnRect() const
{
    return GrowRect(m_bounds, std::max(lineWidth, 1.0) / 2);
}

WhiteboardRect WhiteboardBezierPath::OutlineRect() const
{
    const WhiteboardRect bounds = Bounds();
    return {bounds.x - kOutlineMargin, bounds.y - kOutlineMargin, bounds.width + 2 * kOutlineMargin,
            bounds.height + 2 * kOutlineMargin};
}

void WhiteboardBezierPath::DrawOnWhiteboard(WhiteboardDrawingList& list) const
{
    if (m_points.empty())
    {
        return;
    }
    WhiteboardPolygon polygon;
    polygon.points = m_points;
    polygon.closed = m_closed;
    polygon.lineWidth = lineWidth;
    polygon.lineColor = lineColor;
    // A path that is not closed is a stroke: filling it would close it.
    polygon.fillColor = m_closed ? fillColor : std::nullopt;
    polygon.erase = inverted;
    list.items.emplace_back(std::move(polygon));
}

std::string WhiteboardBezierPath::Describe() const
{
    std::string line = Kind();
    if (inverted)
    {
        line += " erase";
    }
    line += " width " + FormatNumber(lineWidth) + " line " + FormatColor(lineColor) + " fill " +
            FormatColor(fillColor) + " points" + m_pointsText;
    if (m_closed)
    {
        line += " closed";
    }
    if (IsChangeable())
    {
        line += " (open)";
    }
    return line;
}

std::shared_ptr<WhiteboardBezierPath> WhiteboardRectangle::Copy() const
{
    auto copy = std::make_shared<WhiteboardRectangle>();
    CopyAttributesTo(*copy);
    return copy;
}

std::shared_ptr<WhiteboardRectangle> WhiteboardRectangle::RectangleWithRectangle(
    const WhiteboardRectangle& rectangle, WhiteboardPoint start, WhiteboardPoint span)
{
    auto copy = std::static_pointer_cast<WhiteboardRectangle>(rectangle.Copy());
    copy->UpdateWithStartPoint(start, span);
    return copy;
}

void WhiteboardRectangle::UpdateWithStartPoint(WhiteboardPoint start, WhiteboardPoint span)
{
    if (startPoint != start)
    {
        startPoint = start;
    }
    MoveTo(start);
    LineTo({start.x, span.y});
    LineTo(span);
    LineTo({span.x, start.y});
    ClosePath();
}

std::shared_ptr<WhiteboardBezierPath> WhiteboardEllipse::Copy() const
{
    auto copy = std::make_shared<WhiteboardEllipse>();
    CopyAttributesTo(*copy);
    return copy;
}

std::shared_ptr<WhiteboardEllipse> WhiteboardEllipse::EllipseWithEllipse(
    const WhiteboardEllipse& ellipse, WhiteboardPoint start, WhiteboardPoint span)
{
    auto made = std::make_shared<WhiteboardEllipse>();
    made->m_oval = {start.x, start.y, span.x - start.x, span.y - start.y};
    const double centreX = made->m_oval.x + made->m_oval.width / 2;
    const double centreY = made->m_oval.y + made->m_oval.height / 2;
    const double radiusX = std::abs(made->m_oval.width) / 2;
    const double radiusY = std::abs(made->m_oval.height) / 2;
    const int segments = 4 * kOvalSegmentsPerQuarter;
    for (int i = 0; i < segments; ++i)
    {
        const double angle = 2 * M_PI * i / segments;
        made->LineTo({centreX + radiusX * std::cos(angle), centreY + radiusY * std::sin(angle)});
    }
    made->ClosePath();
    made->lineColor = ellipse.lineColor;
    made->fillColor = ellipse.fillColor;
    made->lineWidth = ellipse.lineWidth;
    made->startPoint = start;
    return made;
}

std::string WhiteboardEllipse::Describe() const
{
    std::string line = std::string(Kind()) + " width " + FormatNumber(lineWidth) + " line " +
                       FormatColor(lineColor) + " fill " + FormatColor(fillColor);
    if (!GetPoints().empty())
    {
        line += " in " + FormatPoint({m_oval.x, m_oval.y}) + " size " + FormatNumber(m_oval.width) +
                "x" + FormatNumber(m_oval.height);
    }
    if (IsChangeable())
    {
        line += " (open)";
    }
    return line;
}

WhiteboardText::WhiteboardText(WhiteboardFont font, WhiteboardColor color,
                               WhiteboardPoint startPoint)
    : m_font(std::move(font)), m_color(color), m_startPoint(startPoint)
{
}

void WhiteboardText::SetString(const std::wstring& text)
{
    m_text = text;
}

std::pair<double, double> WhiteboardTextSize(const std::wstring& text, const WhiteboardFont& font)
{
    const auto measured = klplatform::TextMetrics::Measure(text, 0);
    const double scale = (font.size > 0 ? font.size : kMeasuredFontSize) / kMeasuredFontSize;
    return {measured.first * scale, measured.second * scale};
}

std::pair<double, double> WhiteboardText::TextSize() const
{
    return WhiteboardTextSize(m_text, m_font);
}

void WhiteboardText::DrawAtPoint(WhiteboardPoint origin, WhiteboardDrawingList& list) const
{
    WhiteboardTextRun run;
    run.origin = origin;
    run.text = IsChangeable() ? m_text + L"|" : m_text;
    run.font = m_font;
    run.color = m_color;
    list.items.emplace_back(std::move(run));
}

void WhiteboardText::DrawOnWhiteboard(WhiteboardDrawingList& list) const
{
    DrawAtPoint(m_startPoint, list);
}

WhiteboardRect WhiteboardText::DrawnRect() const
{
    // The box as DrawAtPoint draws it, with its line of one point.
    const auto size = WhiteboardTextSize(IsChangeable() ? m_text + L"|" : m_text, m_font);
    return GrowRect({m_startPoint.x, m_startPoint.y, size.first, size.second}, 1);
}

std::string WhiteboardText::Describe() const
{
    std::string line = std::string(Kind()) + " at " + FormatPoint(m_startPoint) + " colour " +
                       FormatColor(m_color) + " font " +
                       (m_font.name.empty() ? std::string("system") : m_font.name) + " " +
                       FormatNumber(m_font.size) + " \"" + klhelper::WStringToUtf8(m_text) + "\"";
    if (IsChangeable())
    {
        line += " (open)";
    }
    return line;
}

WhiteboardTextBubble::WhiteboardTextBubble(WhiteboardFont font, WhiteboardColor color,
                                           WhiteboardPoint startPoint)
    : WhiteboardText(std::move(font), color, startPoint),
      m_bubblePath(std::make_shared<WhiteboardBezierPath>())
{
    m_bubblePath->lineColor = WhiteboardColor::FromHexRGB(0x000000);
    m_bubblePath->fillColor = WhiteboardColor::FromHexRGB(0xFFFFFF);
    m_bubblePath->lineWidth = kBubbleLineWidth;
}

void WhiteboardTextBubble::SetString(const std::wstring& text)
{
    WhiteboardText::SetString(text);
    WhiteboardEllipse model;
    model.lineColor = m_bubblePath->lineColor;
    model.fillColor = m_bubblePath->fillColor;
    model.lineWidth = m_bubblePath->lineWidth;
    const WhiteboardRect box = BubbleBoundingRect();
    auto oval = WhiteboardEllipse::EllipseWithEllipse(model, {box.x, box.y},
                                                      {box.x + box.width, box.y + box.height});
    auto path = std::make_shared<WhiteboardBezierPath>();
    for (const WhiteboardPoint& point : oval->GetPoints())
    {
        path->LineTo(point);
    }
    path->ClosePath();
    path->lineColor = model.lineColor;
    path->fillColor = model.fillColor;
    path->lineWidth = model.lineWidth;
    path->SetChangeable(false);
    m_bubblePath = std::move(path);
}

WhiteboardRect WhiteboardTextBubble::StringBoundingRect() const
{
    const auto size = TextSize();
    return {m_startPoint.x - size.first / 2, m_startPoint.y - size.second / 2, size.first,
            size.second};
}

WhiteboardRect WhiteboardTextBubble::BubbleBoundingRect() const
{
    const WhiteboardRect text = StringBoundingRect();
    const double growX = 0.3 * text.width + 40;
    const double growY = 0.5 * text.height + 40;
    return {text.x - growX / 2, text.y - growY / 2, text.width + growX, text.height + growY};
}

std::shared_ptr<WhiteboardBezierPath> WhiteboardTextBubble::PathForOutgrowthOfBubble() const
{
    if (!endPoint)
    {
        return nullptr;
    }
    const WhiteboardRect box = BubbleBoundingRect();
    const WhiteboardPoint centre{box.x + box.width / 2, box.y + box.height / 2};
    const WhiteboardPoint tip = *endPoint;
    const double dx = std::abs(tip.x - centre.x);
    const double dy = std::abs(tip.y - centre.y);
    // A tip at the centre gives the tail no direction (and would divide by
    // zero): the bubble is drawn without one.
    if (dx + dy <= std::numeric_limits<double>::epsilon())
    {
        return nullptr;
    }
    const double fx = dx / (dx + dy);
    const double fy = dy / (dx + dy);
    const double k = 0.06 * (box.width + box.height) + 10;
    const double tx = k * fx;
    const double ty = k * fy;
    const bool sameSide = (tip.x < centre.x) == (tip.y < centre.y);
    const WhiteboardPoint first = sameSide ? WhiteboardPoint{centre.x + ty, centre.y - tx}
                                           : WhiteboardPoint{centre.x - ty, centre.y - tx};
    const WhiteboardPoint second = sameSide ? WhiteboardPoint{centre.x - ty, centre.y + tx}
                                            : WhiteboardPoint{centre.x + ty, centre.y + tx};
    auto tail = std::make_shared<WhiteboardBezierPath>();
    tail->fillColor = WhiteboardColor::FromHexRGB(0xFFFFFF);
    tail->lineColor = WhiteboardColor::FromHexRGB(0x000000);
    tail->lineWidth = kBubbleLineWidth;
    tail->MoveTo(first);
    tail->LineTo(tip);
    tail->LineTo(second);
    tail->ClosePath();
    tail->SetChangeable(false);
    return tail;
}

void WhiteboardTextBubble::DrawOnWhiteboard(WhiteboardDrawingList& list) const
{
    const std::shared_ptr<WhiteboardBezierPath> tail = PathForOutgrowthOfBubble();
    const auto addPath = [&list](const WhiteboardBezierPath& path, bool stroke, bool fill)
    {
        WhiteboardDrawingList one;
        path.DrawOnWhiteboard(one);
        for (auto& item : one.items)
        {
            auto& polygon = std::get<WhiteboardPolygon>(item);
            if (!stroke)
            {
                polygon.lineColor.reset();
            }
            if (!fill)
            {
                polygon.fillColor.reset();
            }
            list.items.emplace_back(std::move(polygon));
        }
    };
    if (!tail)
    {
        addPath(*m_bubblePath, true, true);
    }
    else
    {
        // The tail's filling, drawn last, covers the bubble's outline where
        // the two overlap.
        addPath(*tail, true, false);
        addPath(*m_bubblePath, true, true);
        addPath(*tail, false, true);
    }
    const WhiteboardRect text = StringBoundingRect();
    DrawAtPoint({text.x, text.y}, list);
}

WhiteboardRect WhiteboardTextBubble::DrawnRect() const
{
    const WhiteboardRect text = StringBoundingRect();
    const auto size = WhiteboardTextSize(IsChangeable() ? m_text + L"|" : m_text, m_font);
    WhiteboardRect drawn = GrowRect({text.x, text.y, size.first, size.second}, 1);
    drawn = UniteWhiteboardRects(drawn, m_bubblePath->DrawnRect());
    if (const auto tail = PathForOutgrowthOfBubble())
    {
        drawn = UniteWhiteboardRects(drawn, tail->DrawnRect());
    }
    return drawn;
}

std::string WhiteboardTextBubble::Describe() const
{
    std::string line = WhiteboardText::Describe();
    line += endPoint ? " tail " + FormatPoint(*endPoint) : std::string(" no tail");
    return line;
}

}  // namespace klgui
