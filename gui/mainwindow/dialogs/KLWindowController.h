#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klplatform
{
class HeadlessWindow;
class HeadlessView;
struct ViewPoint;
}  // namespace klplatform

namespace klgui
{

// The base of the interface's window controllers: it makes the window
// (centred on the screen), names the product background the window shows
// and may keep a strong reference to itself (SetInstance) so that a window
// nobody else holds lives until it closes. Once a subclass has built its
// window's views it calls AwakeFromNib, which translates the window, centres
// it, puts the product background in and lays out the button bar. Showing
// brings the window to the front when "Always_Online" asks for it, and keeps
// a partner's remote input away from it. Subclasses' buttons may call the
// controller directly: the destructor removes them. Main thread.
class KLWindowController : public std::enable_shared_from_this<KLWindowController>
{
public:
    // Keeps a partner's remote input away from a window of this program (the
    // incoming-session side installs it); without one, showing logs that the
    // window is not protected.
    using RemoteInputBlocker = std::function<void(std::int64_t windowNumber)>;
    static void SetRemoteInputBlocker(RemoteInputBlocker blocker);

    explicit KLWindowController(std::string title);
    virtual ~KLWindowController();
    KLWindowController(const KLWindowController&) = delete;
    KLWindowController& operator=(const KLWindowController&) = delete;

    // Which product background the window's content shows, whether it is
    // scaled to the view, whether a customised module's colour replaces it
    // and which view takes it (the window's content).
    virtual int BackgroundID() const { return 2; }
    virtual bool ScaleBackground() const { return false; }
    virtual bool UseCustomBackgroundColor() const { return false; }
    virtual std::shared_ptr<klplatform::HeadlessView> ViewForBackground() const;

    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }
    void SetInstance(std::shared_ptr<KLWindowController> self) { m_instance = std::move(self); }
    bool HasInstance() const { return m_instance != nullptr; }

    // The window's views are built: translate, centre, background, button
    // bar, in this order.
    void AwakeFromNib();
    // The title and the content's texts that are IDS_ identifiers become
    // their translations.
    void TranslateWindowStrings();
    void SetKLBackground();

    // The user default "Always_Online".
    virtual bool ShouldBringToFront() const;
    // Key window, in front, and the application active.
    void BringToFront();
    // Brought to the front or shown, then kept from remote input; then
    // WindowDidShow.
    void ShowWindow();
    // The window's top left corner at the pointer, moved by the offset, then
    // kept inside the visible screen and shown.
    void ShowWindowBelowCursorPositionWithModifier(const klplatform::ViewPoint& offset);
    // The window's top edge at the view's lower edge, moved by the offset.
    void ShowWindowBelowView(const klplatform::HeadlessView& view,
                             const klplatform::ViewPoint& offset);
    // Moves a window that sticks out on the right or at the bottom back in,
    // then shows it.
    void ShowWindowInVisibleScreen();

    // The state queries; the window exists with the controller, so they
    // never need to make it.
    std::int64_t WindowNumber() const;
    bool IsVisible() const;
    bool IsMiniaturized() const;
    bool IsWindowKeyWindow() const;
    // Hides the window after WindowWillClose.
    void Close();

protected:
    // The title bar's close button; closes the window.
    virtual void CloseButtonPressed() { Close(); }
    // Called before the window hides, by Close and by the title bar's close
    // button.
    virtual void WindowWillClose() {}
    // Called at the end of every ShowWindow.
    virtual void WindowDidShow() {}

private:
    // The window shown, with its close button wired to the controller.
    void ShowWindowOnly();

    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::shared_ptr<KLWindowController> m_instance;
};

}  // namespace klgui
