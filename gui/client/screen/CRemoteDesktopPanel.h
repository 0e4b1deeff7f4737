#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/system/CRect.h"

namespace klshared
{
class CBitmapBuffer;
class KeyCommandBridge;
}  // namespace klshared

namespace klmultimedia
{
class CVideoFrame;
class IVideoCodec;
}  // namespace klmultimedia

namespace klgui
{

class CClient;
class ClientViewMediator;
class CRemoteDesktop;
class RemoteCursor;

// The panel of a remote-screen tab: the model of the partner's screen
// between the remote screen (which decodes into it), the window (which draws
// from it) and the partner (which gets the local mouse as commands).
//
// The screen is double-buffered: the decoder writes into the decode bitmap;
// every decoded rectangle, grown by kCopyMargin pixels, is copied into the
// display bitmap under the buffer mutex, and the rectangles of one update
// reach the main thread in one posted block, where the window redraws them
// from the display bitmap under the same mutex. The two bitmaps are
// replaced as a pair, never resized in place.
//
// Threads: the session's client thread calls MakeNewBitmap, GetDecodeBuffer,
// Redraw and SendPendingMouseMove; the main thread calls ForwardMouseEvent,
// SetCursor, GetKeyboard, SendKeyboardReset and draws. ShowNotice comes from
// the session's threads and posts its work to the main thread. The buffer
// and the mouse mutex are recursive and never held together. No operation
// destroys its caller.
class CRemoteDesktopPanel
{
public:
    using BitmapPtr = std::shared_ptr<klshared::CBitmapBuffer>;
    // Posts work to the main thread; the application's dispatcher when unset.
    using MainThreadPoster = std::function<void(std::function<void()>)>;
    // Monotonic milliseconds that wrap at 32 bits; the system's tick count
    // when unset.
    using TickSource = std::function<std::uint32_t()>;

    // A changed area in view coordinates: bitmap pixels, origin bottom-left.
    struct ViewRect
    {
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
    };
    // Told on the main thread of each update's rectangles, and of a new
    // bitmap pair with the whole of it; under no lock of the panel.
    using UpdateHandler = std::function<void(const std::vector<ViewRect>&)>;

    // How far a decoded rectangle is grown on every side before it is
    // copied into the display bitmap: filters of the decoder reach that far
    // past the rectangle they report.
    static constexpr std::int32_t kCopyMargin = 4;
    // The least spacing of pointer-marker commands (elapsed must exceed it).
    static constexpr std::uint32_t kMarkerSpacingMilliseconds = 100;
    // The bounds of a partner's display parameters: a side of at most this
    // many pixels, and the depths a screen is sent in.
    static constexpr std::uint32_t kMaxScreenSide = 16384;
    static bool IsAcceptableGeometry(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t bitsPerPixel);

    // The session is held weakly; the remote screen is attached later.
    explicit CRemoteDesktopPanel(std::weak_ptr<CClient> client = std::weak_ptr<CClient>());
    virtual ~CRemoteDesktopPanel();
    CRemoteDesktopPanel(const CRemoteDesktopPanel&) = delete;
    CRemoteDesktopPanel& operator=(const CRemoteDesktopPanel&) = delete;

    // Held while the bitmaps are replaced, copied or drawn.
    std::recursive_mutex& GetBufferMutex() const { return m_mutex; }
    // The bitmap the window draws from; empty before the first geometry.
    BitmapPtr GetBitmapBuffer() const;
    // The bitmap the decoder writes into (read without a lock: only the
    // client thread writes and replaces it).
    BitmapPtr GetDecodeBuffer() const { return m_decodeBitmap; }

    // New screen geometry: replaces both bitmaps by a new pair (cleared to
    // black) and tells the update handler. Geometry that
    // IsAcceptableGeometry refuses, or memory that runs out, is logged and
    // dropped; the old pair stays and the answer is false.
    virtual bool MakeNewBitmap(std::uint32_t width, std::uint32_t height,
                               std::uint32_t bitsPerPixel, const klhelper::ByteArrayTuple& palette);
    klhelper::ByteArrayTuple GetPalette() const;

    // (rectangle, flush, unused) from the decoder for a changed rectangle of
    // the decode bitmap (origin top-left): a non-empty one is kept as a
    // view rectangle and copied into the display bitmap; a flush posts the
    // kept ones to the main thread in one block.
    virtual void Redraw(const CRect& rect, bool flush, bool drawn);
    // The decode bitmap's area (grown and clipped) into the display bitmap.
    void CopyToDisplayBuffer(const CRect& rect);
    void SetUpdateHandler(UpdateHandler handler);

    // The partner's cursor changed (main thread); an empty one is ignored.
    virtual void SetCursor(const std::shared_ptr<RemoteCursor>& cursor);
    std::shared_ptr<RemoteCursor> GetCursor() const;

    // The view's scale, its scaling mode (2: the view follows the remote
    // screen's own size) and whether it scales at all; nothing here changes
    // the first two.
    double GetViewScaleFactor() const { return m_viewScaleFactor; }
    int GetScalingMode() const { return m_scalingMode; }
    virtual bool SupportsViewScaling() const { return true; }
    // Whether the panel is set up to show a remote screen.
    virtual bool IsReady() const { return true; }

    // A local mouse event over the view (main thread): `x`, `y` in bitmap
    // pixels from the bottom left; `button` one bit of the button mask (1
    // left, 2 right, 16 middle) or 0, `pressed` whether it went down or is
    // held. While the session picks a single window, the next left event
    // sends the window selection; while it allows input (and no whiteboard
    // tool draws), a change of the buttons and every turn of the wheel send
    // a mouse command at once and a plain move only keeps the position for
    // SendPendingMouseMove; without input rights, left events send pointer
    // markers at most every 100 ms. Nothing without a session or a remote
    // screen.
    void ForwardMouseEvent(int x, int y, int button, bool pressed, std::int16_t wheelDelta,
                           bool horizontal);
    // The session's client thread, every turn: sends the kept position when
    // it moved and more than `intervalMilliseconds` passed since the last
    // mouse command; true when a moved position is left for a later turn.
    bool SendPendingMouseMove(std::uint32_t intervalMilliseconds);
    // Releases the partner's keys held down (the window lost key focus).
    void SendKeyboardReset();
    // Where the view's key events go; none without a remote screen.
    klshared::KeyCommandBridge* GetKeyboard() const;
    // Whether the session's whiteboard has a drawing tool selected.
    bool IsWhiteboardToolSelected() const;
    // A key typed over the remote screen while the session's whiteboard
    // draws with a text tool goes into the text (Return as "\n", Backspace
    // as "\b", other keys as their characters) and not to the partner:
    // true when the whiteboard took it. A key pressed or released that types
    // nothing is taken too, so the partner sees no half of it.
    bool ForwardKeyToWhiteboard(bool down, std::uint16_t keyCode, const std::string& characters);

    // Shows or hides a notice of the tab (1 the partner cannot capture its
    // screen, 2 the reconnect window, 3 screen sharing hidden); other kinds
    // do nothing. Posted to the main thread.
    virtual void ShowNotice(int kind, bool show);

    // A played-back participant's picture (the playback sink's thread; the
    // picture is valid only during the call): posted at once, on the calling
    // thread, as kVideoFrameNewFrameNotification on the default notification
    // centre (see VideoFrameNotifications.h); the player's view listens.
    void NewVideoFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                       const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                       klhelper::ParticipantIdentifier participant, bool isPresenter);
    // The participant's played-back video ended:
    // kVideoFrameVideoTerminatedNotification, posted the same way.
    void VideoTerminated(klhelper::ParticipantIdentifier participant);

    void SetRemoteDesktop(const std::weak_ptr<CRemoteDesktop>& remoteDesktop);
    std::shared_ptr<CRemoteDesktop> GetRemoteDesktop() const;
    // The session: the one given at construction, else the attached remote
    // screen's.
    std::shared_ptr<CClient> GetClient() const;

    // The view mediator that owns the panel: it gets the geometry, the
    // updates and the cursor. Held weakly.
    void SetMediator(const std::weak_ptr<ClientViewMediator>& mediator);
    void PostToMainThread(std::function<void()> work) const;
    void SetMainThreadPoster(MainThreadPoster poster);
    // Before the panel is in use: read without a lock, from both threads.
    void SetTickSource(TickSource ticks);

private:
    std::shared_ptr<ClientViewMediator> GetMediator() const;
    // The rectangles to the main thread, where the mediator marks them and
    // the update handler is told.
    void PostUpdate(std::vector<ViewRect> rects);
    std::uint32_t Now() const;
    void ForwardToWhiteboard(const std::shared_ptr<CClient>& client, std::int32_t x, std::int32_t y,
                             int button, bool pressed);
    // The mouse state; the mouse mutex is held.
    void SendMouseCommand();
    // A command of the type with x and y (window selection, pointer marker).
    void SendPointCommand(const std::shared_ptr<CClient>& client, std::uint8_t type, std::int32_t x,
                          std::int32_t y);

    struct MouseState
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t buttons = 0;
        std::int16_t wheelDelta = 0;
        bool horizontal = false;
        std::int32_t lastSentX = 0;
        std::int32_t lastSentY = 0;
        // Also where the whiteboard hook keeps whether its stroke is down.
        std::uint32_t lastSentButtons = 0;
        std::uint32_t lastSendTime = 0;
    };
    const std::weak_ptr<CClient> m_client;
    const bool m_moveSendingEnabled = true;
    const double m_viewScaleFactor = 1.0;
    const int m_scalingMode = 0;

    // Recursive: the command is built and sent with it held. The marker,
    // window-selection and whiteboard steps take it too, for the send time
    // and the stroke flag they share with the client thread.
    std::recursive_mutex m_mouseMutex;
    MouseState m_mouse;

    mutable std::recursive_mutex m_mutex;  // the bitmaps and the members below
    BitmapPtr m_displayBitmap;
    BitmapPtr m_decodeBitmap;
    klhelper::ByteArrayTuple m_palette;
    std::vector<ViewRect> m_pending;  // the client thread's only
    UpdateHandler m_updateHandler;
    std::shared_ptr<RemoteCursor> m_cursor;
    MainThreadPoster m_poster;
    std::weak_ptr<ClientViewMediator> m_mediator;

    // Its own lock: the remote screen is looked up under either of the
    // two mutexes above.
    mutable std::mutex m_linkMutex;
    std::weak_ptr<CRemoteDesktop> m_remoteDesktop;
    TickSource m_ticks;
};

}  // namespace klgui
