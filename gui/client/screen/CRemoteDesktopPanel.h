#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/system/CRect.h"

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

class CRemoteDesktop;
class RemoteCursor;

// The panel of a remote-screen tab: it owns the bitmap that the remote
// screen's decoder paints into and collects the rectangles to redraw. This
// class is the headless panel of this application (it keeps the state and
// counts the redraws); a windowed panel overrides the drawing operations.
//
// Threads: the remote screen makes the bitmap and paints into it on the
// session's client thread while holding GetMutex(); the window draws from it
// on the main thread under the same mutex. Redraw runs on the painting
// thread and only collects; a flush hands the rectangles on. No operation
// calls back into the remote screen.
class CRemoteDesktopPanel
{
public:
    using BitmapPtr = std::shared_ptr<klshared::CBitmapBuffer>;

    CRemoteDesktopPanel();
    virtual ~CRemoteDesktopPanel();
    CRemoteDesktopPanel(const CRemoteDesktopPanel&) = delete;
    CRemoteDesktopPanel& operator=(const CRemoteDesktopPanel&) = delete;

    // Held while the bitmap is replaced, painted or drawn.
    std::recursive_mutex& GetMutex() const { return m_mutex; }
    BitmapPtr GetBitmap() const;
    // Replaces the bitmap by a new one of the size and depth (cleared to
    // black); false, logged, keeping the old bitmap, when no such buffer can
    // exist (a size beyond 32 bits, or memory runs out).
    virtual bool MakeNewBitmap(std::uint32_t width, std::uint32_t height,
                               std::uint32_t bitsPerPixel, const klhelper::ByteArrayTuple& palette);
    klhelper::ByteArrayTuple GetPalette() const;

    // (rectangle, flush, drawn) from the decoder: a non-empty rectangle is
    // kept; a flush hands the kept ones over to the drawing.
    virtual void Redraw(const CRect& rect, bool flush, bool drawn);
    // The rectangles handed over by flushes so far, in order; clears them.
    std::vector<CRect> TakeFlushedRects();
    // Told of each flush with its rectangles, and of a new bitmap with the
    // whole of it, on the painting thread under GetMutex(): the handler only
    // hands the rectangles on (the window's picture, which a view redraws).
    using UpdateHandler = std::function<void(const std::vector<CRect>&)>;
    void SetUpdateHandler(UpdateHandler handler);

    virtual void SetCursor(const std::shared_ptr<RemoteCursor>& cursor);
    std::shared_ptr<RemoteCursor> GetCursor() const;

    // How the view scales the remote screen: the factor, and the state (2:
    // the view follows the remote screen's own size).
    virtual double GetScaleFactor() const { return 1.0; }
    virtual int GetScalingState() const { return 0; }
    // Whether the panel is set up to show a remote screen.
    virtual bool IsReady() const { return true; }

    // A local mouse event over the view (main thread): `x`, `y` in bitmap
    // pixels from the bottom left; `button` one bit of the button mask (1
    // left, 2 right, 16 middle) or 0, `pressed` whether it went down or is
    // held. While the session allows input, a change of the buttons and
    // every turn of the wheel send a mouse command at once; a plain move
    // only keeps the position for SendPendingMouseMove. Nothing without a
    // session or a remote screen.
    void ForwardMouseEvent(int x, int y, int button, bool pressed, std::int16_t wheelDelta,
                           bool horizontal);
    // The session's client thread, every turn: sends the kept position when
    // it moved and more than `intervalMilliseconds` passed since the last
    // mouse command.
    void SendPendingMouseMove(int intervalMilliseconds);

    void SetRemoteDesktop(const std::weak_ptr<CRemoteDesktop>& remoteDesktop);
    std::shared_ptr<CRemoteDesktop> GetRemoteDesktop() const;

private:
    // The mouse state; the mouse mutex is held.
    void SendMouseCommandLocked();

    struct MouseState
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t buttons = 0;
        std::int16_t wheelDelta = 0;
        bool horizontal = false;
        std::int32_t lastSentX = 0;
        std::int32_t lastSentY = 0;
        std::uint32_t lastSentButtons = 0;
        std::uint32_t lastSendTime = 0;
    };
    // Recursive: the command is built and sent with it held. Never held
    // together with the bitmap's mutex.
    std::recursive_mutex m_mouseMutex;
    MouseState m_mouse;

    mutable std::recursive_mutex m_mutex;
    BitmapPtr m_bitmap;
    klhelper::ByteArrayTuple m_palette;
    std::vector<CRect> m_pending;
    std::vector<CRect> m_flushed;
    UpdateHandler m_updateHandler;
    std::shared_ptr<RemoteCursor> m_cursor;
    std::weak_ptr<CRemoteDesktop> m_remoteDesktop;
};

}  // namespace klgui
