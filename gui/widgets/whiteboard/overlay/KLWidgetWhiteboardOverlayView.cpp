#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"

#include <algorithm>
#include <utility>

#include "gui/widgets/whiteboard/overlay/WhiteboardRaster.h"

namespace klgui
{

namespace
{

// Shapes are drawn a little see-through, so the screen shows below them.
constexpr double kShapeAlpha = 0.8;

std::optional<WhiteboardColor> WithShapeAlpha(const std::optional<WhiteboardColor>& color)
{
    if (!color)
    {
        return std::nullopt;
    }
    return color->WithAlpha(color->alpha * kShapeAlpha);
}

WhiteboardChange EverythingChanged()
{
    WhiteboardChange change;
    change.all = true;
    return change;
}

}  // namespace

KLWidgetWhiteboardOverlayView::KLWidgetWhiteboardOverlayView(double width, double height)
    : m_width(width), m_height(height)
{
}

void KLWidgetWhiteboardOverlayView::SetSize(double width, double height)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_width == width && m_height == height)
        {
            return;
        }
        m_width = width;
        m_height = height;
    }
    Changed(EverythingChanged());
}

double KLWidgetWhiteboardOverlayView::GetWidth() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_width;
}

double KLWidgetWhiteboardOverlayView::GetHeight() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_height;
}

void KLWidgetWhiteboardOverlayView::SetChangeHandler(
    std::function<void(const WhiteboardChange&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_changeHandler = std::move(handler);
}

void KLWidgetWhiteboardOverlayView::Changed(WhiteboardChange change)
{
    std::function<void(const WhiteboardChange&)> handler;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        handler = m_changeHandler;
    }
    if (handler)
    {
        handler(change);
    }
}

void KLWidgetWhiteboardOverlayView::ShapeChanged(const std::string& key,
                                                 std::optional<WhiteboardRect> before,
                                                 const std::shared_ptr<WhiteboardDrawing>& after)
{
    WhiteboardChange change;
    change.keys.push_back(key);
    std::optional<WhiteboardRect> area = before;
    if (after)
    {
        const WhiteboardRect drawn = after->DrawnRect();
        area = area ? UniteWhiteboardRects(*area, drawn) : drawn;
    }
    change.area = area;
    Changed(std::move(change));
}

std::string KLWidgetWhiteboardOverlayView::NextIdentifier(const std::string& participant)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_state.identifiers.find(participant);
    const long number = found == m_state.identifiers.end() ? 0 : found->second + 1;
    m_state.identifiers[participant] = number;
    std::string key = participant + "-" + std::to_string(number);
    m_state.sortedIdentifiers[m_currentMonitor].push_back(key);
    return key;
}

std::string KLWidgetWhiteboardOverlayView::CurrentIdentifier(const std::string& participant) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_state.identifiers.find(participant);
    if (found == m_state.identifiers.end())
    {
        return std::string();
    }
    return participant + "-" + std::to_string(found->second);
}

void KLWidgetWhiteboardOverlayView::SetForm(const std::string& key,
                                            std::shared_ptr<WhiteboardDrawing> form)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_state.forms[m_currentMonitor][key] = std::move(form);
}

std::shared_ptr<WhiteboardDrawing> KLWidgetWhiteboardOverlayView::FormForKey(
    const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto monitor = m_state.forms.find(m_currentMonitor);
    if (monitor == m_state.forms.end())
    {
        return nullptr;
    }
    const auto found = monitor->second.find(key);
    return found == monitor->second.end() ? nullptr : found->second;
}

template <typename Shape>
std::shared_ptr<Shape> KLWidgetWhiteboardOverlayView::CurrentShape(
    const std::string& participant) const
{
    const std::string key = CurrentIdentifier(participant);
    if (key.empty())
    {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Shape>(FormForKey(key));
}

void KLWidgetWhiteboardOverlayView::StartPath(WhiteboardPoint point, double lineWidth,
                                              WhiteboardColor color, const std::string& participant,
                                              bool erase)
{
    auto path = std::make_shared<WhiteboardBezierPath>();
    path->inverted = erase;
    path->lineColor = WithShapeAlpha(color);
    path->lineWidth = lineWidth;
    path->startPoint = point;
    path->MoveTo(point);
    const std::string key = NextIdentifier(participant);
    SetForm(key, path);
    ShapeChanged(key, std::nullopt, path);
}

bool KLWidgetWhiteboardOverlayView::AppendToPath(WhiteboardPoint point,
                                                 const std::string& participant)
{
    const std::string key = CurrentIdentifier(participant);
    const auto path = CurrentShape<WhiteboardBezierPath>(participant);
    // Rectangles and ellipses are paths too, but only a stroke grows by
    // points.
    if (!path || !path->IsChangeable() || std::dynamic_pointer_cast<WhiteboardRectangle>(path) ||
        std::dynamic_pointer_cast<WhiteboardEllipse>(path))
    {
        return false;
    }
    WhiteboardChange change;
    change.keys.push_back(key);
    change.grownStroke = key;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        change.pointsBefore = path->GetPoints().size();
        path->LineTo(point);
    }
    Changed(std::move(change));
    return true;
}

void KLWidgetWhiteboardOverlayView::EndPath(WhiteboardPoint point, const std::string& participant)
{
    if (AppendToPath(point, participant))
    {
        CurrentShape<WhiteboardBezierPath>(participant)->SetChangeable(false);
        // Only the printed line tells the end.
        WhiteboardChange change;
        change.keys.push_back(CurrentIdentifier(participant));
        Changed(std::move(change));
    }
}

void KLWidgetWhiteboardOverlayView::StartRectangle(WhiteboardPoint point, double lineWidth,
                                                   std::optional<WhiteboardColor> lineColor,
                                                   std::optional<WhiteboardColor> fillColor,
                                                   const std::string& participant)
{
    const std::string key = NextIdentifier(participant);
    auto rectangle = std::make_shared<WhiteboardRectangle>();
    rectangle->lineColor = WithShapeAlpha(lineColor);
    rectangle->fillColor = WithShapeAlpha(fillColor);
    rectangle->lineWidth = lineWidth;
    rectangle->startPoint = point;
    SetForm(key, rectangle);
    ShapeChanged(key, std::nullopt, rectangle);
}

void KLWidgetWhiteboardOverlayView::ChangeRectangle(WhiteboardPoint point,
                                                    WhiteboardPoint startPoint,
                                                    const std::string& participant)
{
    const auto rectangle = CurrentShape<WhiteboardRectangle>(participant);
    if (!rectangle || !rectangle->IsChangeable())
    {
        return;
    }
    const std::string key = CurrentIdentifier(participant);
    auto changed = WhiteboardRectangle::RectangleWithRectangle(*rectangle, startPoint, point);
    SetForm(key, changed);
    ShapeChanged(key, rectangle->DrawnRect(), changed);
}

void KLWidgetWhiteboardOverlayView::EndRectangle(const std::string& participant)
{
    const auto rectangle = CurrentShape<WhiteboardRectangle>(participant);
    if (rectangle && rectangle->IsChangeable())
    {
        rectangle->SetChangeable(false);
        ShapeChanged(CurrentIdentifier(participant), std::nullopt, nullptr);
    }
}

void KLWidgetWhiteboardOverlayView::StartEllipse(WhiteboardPoint point, double lineWidth,
                                                 std::optional<WhiteboardColor> lineColor,
                                                 std::optional<WhiteboardColor> fillColor,
                                                 const std::string& participant)
{
    const std::string key = NextIdentifier(participant);
    auto ellipse = std::make_shared<WhiteboardEllipse>();
    ellipse->lineColor = WithShapeAlpha(lineColor);
    ellipse->fillColor = WithShapeAlpha(fillColor);
    ellipse->lineWidth = lineWidth;
    ellipse->startPoint = point;
    SetForm(key, ellipse);
    ShapeChanged(key, std::nullopt, ellipse);
}

void KLWidgetWhiteboardOverlayView::ChangeEllipse(WhiteboardPoint point, WhiteboardPoint startPoint,
                                                  const std::string& participant)
{
    const auto ellipse = CurrentShape<WhiteboardEllipse>(participant);
    if (!ellipse || !ellipse->IsChangeable())
    {
        return;
    }
    const std::string key = CurrentIdentifier(participant);
    auto changed = WhiteboardEllipse::EllipseWithEllipse(*ellipse, startPoint, point);
    SetForm(key, changed);
    ShapeChanged(key, ellipse->DrawnRect(), changed);
}

void KLWidgetWhiteboardOverlayView::EndEllipse(const std::string& participant)
{
    const auto ellipse = CurrentShape<WhiteboardEllipse>(participant);
    if (ellipse && ellipse->IsChangeable())
    {
        ellipse->SetChangeable(false);
        ShapeChanged(CurrentIdentifier(participant), std::nullopt, nullptr);
    }
}

void KLWidgetWhiteboardOverlayView::StartText(WhiteboardPoint point, const WhiteboardFont& font,
                                              WhiteboardColor color, const std::string& participant)
{
    const std::string key = NextIdentifier(participant);
    auto text = std::make_shared<WhiteboardText>(font, color, point);
    SetForm(key, text);
    ShapeChanged(key, std::nullopt, text);
}

bool KLWidgetWhiteboardOverlayView::AppendText(const std::wstring& text,
                                               const std::string& participant)
{
    const auto shape = CurrentShape<WhiteboardText>(participant);
    // A bubble is a text too, but takes its text through AppendTextToBubble.
    if (!shape || !shape->IsChangeable() || std::dynamic_pointer_cast<WhiteboardTextBubble>(shape))
    {
        return false;
    }
    WhiteboardRect before;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        before = shape->DrawnRect();
        shape->SetString(text);
    }
    ShapeChanged(CurrentIdentifier(participant), before, shape);
    return true;
}

void KLWidgetWhiteboardOverlayView::EndText(const std::string& participant)
{
    const std::string key = CurrentIdentifier(participant);
    const auto shape = CurrentShape<WhiteboardText>(participant);
    std::optional<WhiteboardRect> before;
    if (shape && !std::dynamic_pointer_cast<WhiteboardTextBubble>(shape))
    {
        before = shape->DrawnRect();
        shape->SetChangeable(false);
    }
    NextIdentifier(participant);
    ShapeChanged(key, before, nullptr);
}

void KLWidgetWhiteboardOverlayView::StartTextBubble(WhiteboardPoint point,
                                                    const WhiteboardFont& font,
                                                    WhiteboardColor color,
                                                    const std::string& participant)
{
    auto bubble = std::make_shared<WhiteboardTextBubble>(font, color, point);
    bubble->SetString(std::wstring());
    const std::string key = NextIdentifier(participant);
    SetForm(key, bubble);
    ShapeChanged(key, std::nullopt, bubble);
}

bool KLWidgetWhiteboardOverlayView::AppendTextToBubble(const std::wstring& text,
                                                       const std::string& participant)
{
    const auto bubble = CurrentShape<WhiteboardTextBubble>(participant);
    if (!bubble || !bubble->IsChangeable())
    {
        return false;
    }
    WhiteboardRect before;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        before = bubble->DrawnRect();
        bubble->SetString(text);
    }
    ShapeChanged(CurrentIdentifier(participant), before, bubble);
    return true;
}

void KLWidgetWhiteboardOverlayView::EndTextBubble(WhiteboardPoint endPoint,
                                                  const std::string& participant)
{
    const std::string key = CurrentIdentifier(participant);
    const auto bubble = CurrentShape<WhiteboardTextBubble>(participant);
    std::optional<WhiteboardRect> before;
    if (bubble)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        before = bubble->DrawnRect();
        bubble->SetChangeable(false);
        bubble->endPoint = endPoint;
    }
    NextIdentifier(participant);
    ShapeChanged(key, before, bubble);
}

void KLWidgetWhiteboardOverlayView::Clear()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_state = State();
    }
    Changed(EverythingChanged());
}

void KLWidgetWhiteboardOverlayView::DeactivateTextInput()
{
    WhiteboardChange change;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& monitor : m_state.forms)
        {
            for (auto& form : monitor.second)
            {
                if (form.second && form.second->IsText() && form.second->IsChangeable())
                {
                    // Only the current monitor's texts show; the others keep
                    // their lines and pictures until it changes.
                    if (monitor.first == m_currentMonitor)
                    {
                        const WhiteboardRect drawn = form.second->DrawnRect();
                        change.area =
                            change.area ? UniteWhiteboardRects(*change.area, drawn) : drawn;
                        change.keys.push_back(form.first);
                    }
                    form.second->SetChangeable(false);
                }
            }
        }
    }
    Changed(std::move(change));
}

int KLWidgetWhiteboardOverlayView::GetCurrentMonitor() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_currentMonitor;
}

void KLWidgetWhiteboardOverlayView::SetCurrentMonitor(int monitor)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_currentMonitor = monitor;
    }
    Changed(EverythingChanged());
}

KLWidgetWhiteboardOverlayView::State KLWidgetWhiteboardOverlayView::GetState() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_state;
}

void KLWidgetWhiteboardOverlayView::SetState(State state)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_state = std::move(state);
    }
    Changed(EverythingChanged());
}

std::vector<std::string> KLWidgetWhiteboardOverlayView::DescribeShapes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> lines;
    const auto keys = m_state.sortedIdentifiers.find(m_currentMonitor);
    if (keys == m_state.sortedIdentifiers.end())
    {
        return lines;
    }
    for (const std::string& key : keys->second)
    {
        if (const auto form = FormForKey(key))
        {
            lines.push_back(key + ": " + form->Describe());
        }
    }
    return lines;
}

WhiteboardDrawingList KLWidgetWhiteboardOverlayView::Draw() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    WhiteboardDrawingList list;
    const auto keys = m_state.sortedIdentifiers.find(m_currentMonitor);
    if (keys == m_state.sortedIdentifiers.end())
    {
        return list;
    }
    for (const std::string& key : keys->second)
    {
        if (const auto form = FormForKey(key))
        {
            form->DrawOnWhiteboard(list);
        }
    }
    return list;
}

std::shared_ptr<klshared::CBitmapBuffer> KLWidgetWhiteboardOverlayView::Snapshot() const
{
    double width = 0;
    double height = 0;
    WhiteboardDrawingList list;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        width = m_width;
        height = m_height;
        list = Draw();
    }
    return RasteriseWhiteboard(list, width, height);
}

std::vector<std::string> KLWidgetWhiteboardOverlayView::ShapeKeys() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> keys;
    const auto sorted = m_state.sortedIdentifiers.find(m_currentMonitor);
    if (sorted == m_state.sortedIdentifiers.end())
    {
        return keys;
    }
    for (const std::string& key : sorted->second)
    {
        if (FormForKey(key))
        {
            keys.push_back(key);
        }
    }
    return keys;
}

std::string KLWidgetWhiteboardOverlayView::DescribeShape(const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto form = FormForKey(key);
    return form ? key + ": " + form->Describe() : std::string();
}

WhiteboardDrawingList KLWidgetWhiteboardOverlayView::DrawOver(
    const WhiteboardPixelRect& pixels) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    WhiteboardDrawingList list;
    const auto keys = m_state.sortedIdentifiers.find(m_currentMonitor);
    if (keys == m_state.sortedIdentifiers.end() || pixels.IsEmpty())
    {
        return list;
    }
    const int width = static_cast<int>(m_width);
    const int height = static_cast<int>(m_height);
    for (const std::string& key : keys->second)
    {
        const auto form = FormForKey(key);
        if (form && WhiteboardPixelsAround(form->DrawnRect(), width, height).Intersects(pixels))
        {
            form->DrawOnWhiteboard(list);
        }
    }
    return list;
}

bool KLWidgetWhiteboardOverlayView::IsTopmostOver(const std::string& key,
                                                  const WhiteboardPixelRect& pixels) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto keys = m_state.sortedIdentifiers.find(m_currentMonitor);
    if (keys == m_state.sortedIdentifiers.end())
    {
        return false;
    }
    const auto found = std::find(keys->second.begin(), keys->second.end(), key);
    if (found == keys->second.end())
    {
        return false;
    }
    const int width = static_cast<int>(m_width);
    const int height = static_cast<int>(m_height);
    for (auto later = std::next(found); later != keys->second.end(); ++later)
    {
        const auto form = FormForKey(*later);
        if (form && WhiteboardPixelsAround(form->DrawnRect(), width, height).Intersects(pixels))
        {
            return false;
        }
    }
    return true;
}

std::optional<std::pair<WhiteboardPolygon, bool>> KLWidgetWhiteboardOverlayView::Stroke(
    const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto path = std::dynamic_pointer_cast<WhiteboardBezierPath>(FormForKey(key));
    if (!path || std::dynamic_pointer_cast<WhiteboardRectangle>(path) ||
        std::dynamic_pointer_cast<WhiteboardEllipse>(path))
    {
        return std::nullopt;
    }
    WhiteboardDrawingList list;
    path->DrawOnWhiteboard(list);
    if (list.items.size() != 1 || !std::holds_alternative<WhiteboardPolygon>(list.items.front()))
    {
        return std::nullopt;
    }
    return std::make_pair(std::get<WhiteboardPolygon>(std::move(list.items.front())),
                          path->IsChangeable());
}

}  // namespace klgui
