#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "gui/client/screen/view/ImageBufferProcessor.h"

namespace klgui
{

class CursorImage;

// The view that shows one tab's remote screen, as the window layer draws
// it (one unit a bitmap pixel, origin bottom-left): the areas marked for
// redrawing, and the partner's cursor
// drawn on top at its rectangle. The cursor the local pointer takes over
// the view is the partner's in remote-control sessions, the cross-hair
// while a single window is picked.
//
// Threads: main thread only.
class ClientView
{
public:
    enum class PointerShape
    {
        Arrow,      // the system's own
        Partner,    // the partner's cursor image
        CrossHair,  // picking a window of the partner
    };

    void SetNeedsDisplayInRect(const klui::ImageRect& rect) { m_dirty.push_back(rect); }
    // The areas marked since the last call, in order.
    std::vector<klui::ImageRect> TakeDirtyRects();

    // The partner's cursor image; `changeMouseCursor` lets the local pointer
    // take it too.
    void SetCursor(std::shared_ptr<const CursorImage> cursor, bool changeMouseCursor);
    std::shared_ptr<const CursorImage> GetServerCursor() const { return m_serverCursor; }
    // (x, y) is the cursor image's top-left in bitmap coordinates (y down)
    // of a bitmap `height` pixels high; marks the old and the new rectangle
    // for redrawing.
    void SetServerCursorPosition(double x, double y, double height);
    klui::ImageRect GetServerCursorRect() const { return m_serverCursorRect; }
    klui::ImageRect GetLastServerCursorRect() const { return m_lastServerCursorRect; }

    // The mediator's "selectingSingleWindow" changed.
    void SetSelectingSingleWindow(bool selecting);
    PointerShape GetPointerShape() const { return m_pointer; }

private:
    std::vector<klui::ImageRect> m_dirty;
    std::shared_ptr<const CursorImage> m_serverCursor;
    klui::ImageRect m_serverCursorRect;
    klui::ImageRect m_lastServerCursorRect;
    PointerShape m_pointer = PointerShape::Arrow;
};

}  // namespace klgui
