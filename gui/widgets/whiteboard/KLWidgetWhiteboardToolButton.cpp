#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolButton.h"

#include <utility>
#include <vector>

namespace klgui
{
namespace whiteboard_tool_button
{

constexpr const char* kToolPictures[] = {"widget_whiteboard_cursor",    "widget_whiteboard_pencil",
                                         "widget_whiteboard_marker",    "widget_whiteboard_eraser",
                                         "widget_whiteboard_rectangle", "widget_whiteboard_ellipse",
                                         "widget_whiteboard_text",      "widget_whiteboard_bubble"};
constexpr int kToolCount = 8;

bool HasNothingToSet(int toolType)
{
    return toolType == -1 || toolType == 0 || toolType == 8 || toolType == 9;
}

}  // namespace whiteboard_tool_button

using namespace whiteboard_tool_button;

KLWidgetWhiteboardToolButton::KLWidgetWhiteboardToolButton(std::string name, int toolType)
    : ImageButtonView(name, {}, name), m_toolType(-1)
{
    SetToolType(toolType);
}

int KLWidgetWhiteboardToolButton::GetToolType() const
{
    const auto lock = ViewTreeLock();
    return m_toolType;
}

void KLWidgetWhiteboardToolButton::SetToolType(int toolType)
{
    {
        const auto lock = ViewTreeLock();
        m_toolType = toolType;
        if (toolType >= 1 && toolType <= 7)
        {
            m_overlayWindowShouldIgnoreMouseEvents = false;
        }
        else if (HasNothingToSet(toolType))
        {
            m_overlayWindowShouldIgnoreMouseEvents = true;
        }
    }
    RefreshPictureAndMenu();
}

bool KLWidgetWhiteboardToolButton::IsMouseOver() const
{
    const auto lock = ViewTreeLock();
    return m_mouseOver;
}

void KLWidgetWhiteboardToolButton::SetMouseOver(bool mouseOver)
{
    Change(m_mouseOver, mouseOver);
}

bool KLWidgetWhiteboardToolButton::GetOverlayWindowShouldIgnoreMouseEvents() const
{
    const auto lock = ViewTreeLock();
    return m_overlayWindowShouldIgnoreMouseEvents;
}

void KLWidgetWhiteboardToolButton::SetOverlayWindowShouldIgnoreMouseEvents(bool ignore)
{
    Change(m_overlayWindowShouldIgnoreMouseEvents, ignore);
}

bool KLWidgetWhiteboardToolButton::IsSelected() const
{
    const auto lock = ViewTreeLock();
    return m_selected;
}

void KLWidgetWhiteboardToolButton::SetSelected(bool selected)
{
    Change(m_selected, selected);
}

bool KLWidgetWhiteboardToolButton::ShouldShowMouseOverImage() const
{
    return !HasNothingToSet(GetToolType());
}

std::string KLWidgetWhiteboardToolButton::NamedImageString() const
{
    const int toolType = GetToolType();
    return toolType >= 0 && toolType < kToolCount ? kToolPictures[toolType] : "";
}

std::string KLWidgetWhiteboardToolButton::SettingsTitle() const
{
    return GetName() + " settings";
}

void KLWidgetWhiteboardToolButton::SetRightMouseDownHandler(RightMouseDownHandler handler)
{
    m_rightMouseDown = std::move(handler);
}

void KLWidgetWhiteboardToolButton::RightMouseDown()
{
    if (m_rightMouseDown)
    {
        m_rightMouseDown(*this);
    }
}

void KLWidgetWhiteboardToolButton::MouseEntered()
{
    SetMouseOver(true);
}

void KLWidgetWhiteboardToolButton::MouseExited()
{
    SetMouseOver(false);
}

void KLWidgetWhiteboardToolButton::Describe(klplatform::ViewDescription& description) const
{
    ImageButtonView::Describe(description);
    description.checked = m_selected;
}

std::string KLWidgetWhiteboardToolButton::PrintedValue() const
{
    return ImageButtonView::PrintedValue() + (m_selected ? ", selected" : "");
}

void KLWidgetWhiteboardToolButton::RefreshPictureAndMenu()
{
    const std::string picture = NamedImageString();
    // The mouse-over picture carries the corner mark that tells a right
    // click opens the tool's settings.
    klplatform::PictureStates pictures;
    pictures.normal = picture;
    pictures.mouseOver = ShouldShowMouseOverImage() && !picture.empty() ? picture + "_over" : "";
    SetPictures(pictures);
    std::vector<klplatform::WindowMenuEntry> menu;
    if (ShouldShowMouseOverImage() && !picture.empty())
    {
        klplatform::WindowMenuEntry entry;
        entry.title = SettingsTitle();
        entry.action = [this] { RightMouseDown(); };
        menu.push_back(std::move(entry));
    }
    SetMenu(std::move(menu));
}

}  // namespace klgui
