#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"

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
    Changed();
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

void KLWidgetWhiteboardOverlayView::SetChangeHandler(std::function<void()> handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_changeHandler = std::move(handler);
}

void KLWidgetWhiteboardOverlayView::Changed()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        handler = m_changeHandler;
    }
    if (handler)
    {
        handler();
    }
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
    SetForm(NextIdentifier(participant), std::move(path));
    Changed();
}

bool KLWidgetWhiteboardOverlayView::AppendToPath(WhiteboardPoint point,
                                                 const std::string& participant)
{
    const auto path = CurrentShape<WhiteboardBezierPath>(participant);
    // Rectangles and ellipses are paths too, but only a stroke grows by
    // points.
    if (!path || !path->IsChangeable() || std::dynamic_pointer_cast<WhiteboardRectangle>(path) ||
        std::dynamic_pointer_cast<WhiteboardEllipse>(path))
    {
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        path->LineTo(point);
    }
    Changed();
    return true;
}

void KLWidgetWhiteboardOverlayView::EndPath(WhiteboardPoint point, const std::string& participant)
{
    if (AppendToPath(point, participant))
    {
        CurrentShape<WhiteboardBezierPath>(participant)->SetChangeable(false);
        Changed();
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
    SetForm(key, std::move(rectangle));
    Changed();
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
    SetForm(CurrentIdentifier(participant),
            WhiteboardRectangle::RectangleWithRectangle(*rectangle, startPoint, point));
    Changed();
}

void KLWidgetWhiteboardOverlayView::EndRectangle(const std::string& participant)
{
    const auto rectangle = CurrentShape<WhiteboardRectangle>(participant);
    if (rectangle && rectangle->IsChangeable())
    {
        rectangle->SetChangeable(false);
        Changed();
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
    SetForm(key, std::move(ellipse));
    Changed();
}

void KLWidgetWhiteboardOverlayView::ChangeEllipse(WhiteboardPoint point, WhiteboardPoint startPoint,
                                                  const std::string& participant)
{
    const auto ellipse = CurrentShape<WhiteboardEllipse>(participant);
    if (!ellipse || !ellipse->IsChangeable())
    {
        return;
    }
    SetForm(CurrentIdentifier(participant),
            WhiteboardEllipse::EllipseWithEllipse(*ellipse, startPoint, point));
    Changed();
}

void KLWidgetWhiteboardOverlayView::EndEllipse(const std::string& participant)
{
    const auto ellipse = CurrentShape<WhiteboardEllipse>(participant);
    if (ellipse && ellipse->IsChangeable())
    {
        ellipse->SetChangeable(false);
        Changed();
    }
}

void KLWidgetWhiteboardOverlayView::StartText(WhiteboardPoint point, const WhiteboardFont& font,
                                              WhiteboardColor color, const std::string& participant)
{
    SetForm(NextIdentifier(participant), std::make_shared<WhiteboardText>(font, color, point));
    Changed();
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
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        shape->SetString(text);
    }
    Changed();
    return true;
}

void KLWidgetWhiteboardOverlayView::EndText(const std::string& participant)
{
    const auto shape = CurrentShape<WhiteboardText>(participant);
    if (shape && !std::dynamic_pointer_cast<WhiteboardTextBubble>(shape))
    {
        shape->SetChangeable(false);
    }
    NextIdentifier(participant);
    Changed();
}

void KLWidgetWhiteboardOverlayView::StartTextBubble(WhiteboardPoint point,
                                                    const WhiteboardFont& font,
                                                    WhiteboardColor color,
                                                    const std::string& participant)
{
    auto bubble = std::make_shared<WhiteboardTextBubble>(font, color, point);
    bubble->SetString(std::wstring());
    SetForm(NextIdentifier(participant), std::move(bubble));
    Changed();
}

bool KLWidgetWhiteboardOverlayView::AppendTextToBubble(const std::wstring& text,
                                                       const std::string& participant)
{
    const auto bubble = CurrentShape<WhiteboardTextBubble>(participant);
    if (!bubble || !bubble->IsChangeable())
    {
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        bubble->SetString(text);
    }
    Changed();
    return true;
}

void KLWidgetWhiteboardOverlayView::EndTextBubble(WhiteboardPoint endPoint,
                                                  const std::string& participant)
{
    const auto bubble = CurrentShape<WhiteboardTextBubble>(participant);
    if (bubble)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        bubble->SetChangeable(false);
        bubble->endPoint = endPoint;
    }
    NextIdentifier(participant);
    Changed();
}

void KLWidgetWhiteboardOverlayView::Clear()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_state = State();
    }
    Changed();
}

void KLWidgetWhiteboardOverlayView::DeactivateTextInput()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& monitor : m_state.forms)
        {
            for (auto& form : monitor.second)
            {
                if (form.second && form.second->IsText())
                {
                    form.second->SetChangeable(false);
                }
            }
        }
    }
    Changed();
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
    Changed();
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
    Changed();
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

}  // namespace klgui
