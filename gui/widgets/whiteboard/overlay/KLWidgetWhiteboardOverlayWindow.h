#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
struct KeyInput;
struct PointerInput;
}  // namespace klplatform

namespace klgui
{

class KLWidgetWhiteboardMediating;
class KLWidgetWhiteboardOverlayView;
class OverlayPicture;
class WhiteboardPictureCache;
struct WhiteboardChange;

// The whiteboard overlay: a borderless, see-through window over the shown
// monitor, on every desktop space, at the floating level, whose content is
// the overlay view. It prints one line per shape and shows the shapes as
// its picture (with alpha); its snapshot writes that picture as PNG. The
// local participant's mouse and keys (raw input) go to the mediator while
// the window takes mouse events (a drawing tool); a click with a text tool
// lets it take the keyboard, a second one gives the keyboard back.
//
// The view's changes are shown once per pass of the running main loop,
// before it waits, however many came in the pass (a partner's stroke comes
// as a command per point); without a running loop on this thread each at
// once. Only what changed is printed and drawn again.
// Main thread.
class KLWidgetWhiteboardOverlayWindow
{
public:
    static constexpr const char* kWindowTitle = "Whiteboard overlay";
    static constexpr int kFloatingWindowLevel = 3;

    KLWidgetWhiteboardOverlayWindow();
    ~KLWidgetWhiteboardOverlayWindow();
    KLWidgetWhiteboardOverlayWindow(const KLWidgetWhiteboardOverlayWindow&) = delete;
    KLWidgetWhiteboardOverlayWindow& operator=(const KLWidgetWhiteboardOverlayWindow&) = delete;

    // The mediator outlives the window or is cleared first.
    void SetMediator(KLWidgetWhiteboardMediating* mediator);
    const std::shared_ptr<KLWidgetWhiteboardOverlayView>& GetOverlayView() const { return m_view; }
    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }

    // The frame over the monitor (screen points); the view takes its size.
    void SetFrame(const klplatform::WindowFrame& frame);
    void Show();
    void Close();
    bool IsVisible() const;

    // While set, the mouse passes through to the windows below.
    void SetIgnoresMouseEvents(bool ignores);
    bool IgnoresMouseEvents() const { return m_ignoresMouseEvents; }
    // The window may take the keyboard (a text is being typed).
    bool ShouldRespondToKeyEvents() const { return m_shouldRespondToKeyEvents; }
    // The window gives up the keyboard: text entry ends.
    void ResignKeyWindow();

    bool MouseInput(const klplatform::PointerInput& input);
    bool KeyInput(const klplatform::KeyInput& input);

    // Prints and draws the changes not shown yet.
    void ShowChanges();

private:
    void ShapesChanged(const WhiteboardChange& change);
    void PrintChangedLines();

    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    const std::shared_ptr<KLWidgetWhiteboardOverlayView> m_view;
    std::shared_ptr<OverlayPicture> m_picture;
    std::unique_ptr<WhiteboardPictureCache> m_cache;
    KLWidgetWhiteboardMediating* m_mediator = nullptr;
    bool m_ignoresMouseEvents = true;
    bool m_shouldRespondToKeyEvents = false;
    bool m_mouseIsDown = false;
    // The shape lines printed last.
    int m_printedShapes = 0;
    // What is still to print: every line, or those of these shapes.
    bool m_printAll = true;
    std::set<std::string> m_changedKeys;
    // The main loop's before-wait observer that shows the changes; 0 none.
    std::uint64_t m_observer = 0;
};

// Loads and configures the overlay window: floating level, clear
// background, not opaque, ignoring mouse events at first.
class KLWidgetWhiteboardOverlayWindowController
{
public:
    KLWidgetWhiteboardOverlayWindowController();
    KLWidgetWhiteboardOverlayWindow& GetWindow() { return *m_window; }

private:
    std::unique_ptr<KLWidgetWhiteboardOverlayWindow> m_window;
};

}  // namespace klgui
