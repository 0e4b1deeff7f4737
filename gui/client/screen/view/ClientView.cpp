#include "gui/client/screen/view/ClientView.h"

#include "gui/client/screen/CursorImage.h"

namespace klgui
{

std::vector<klui::ImageRect> ClientView::TakeDirtyRects()
{
    std::vector<klui::ImageRect> dirty;
    dirty.swap(m_dirty);
    return dirty;
}

void ClientView::SetCursor(std::shared_ptr<const CursorImage> cursor, bool changeMouseCursor)
{
    if (cursor)
    {
        m_serverCursorRect.width = cursor->GetWidth();
        m_serverCursorRect.height = cursor->GetHeight();
    }
    m_serverCursor = std::move(cursor);
    if (changeMouseCursor)
    {
        m_pointer = PointerShape::Partner;
    }
}

void ClientView::SetServerCursorPosition(double x, double y, double height)
{
    klui::ImageRect rect = m_serverCursorRect;
    rect.x = x;
    rect.y = height - y - rect.height;
    m_serverCursorRect = rect;
    SetNeedsDisplayInRect(m_lastServerCursorRect);
    SetNeedsDisplayInRect(rect);
    m_lastServerCursorRect =
        klui::ImageRect{rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2};
}

void ClientView::SetSelectingSingleWindow(bool selecting)
{
    if (selecting)
    {
        m_pointer = PointerShape::CrossHair;
    }
    else
    {
        m_pointer = m_serverCursor ? PointerShape::Partner : PointerShape::Arrow;
    }
}

}  // namespace klgui
