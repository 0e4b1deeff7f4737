#pragma once

#include <memory>
#include <string>

namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{

// The base of the interface's window controllers: it makes the window
// (centred on the screen), names the product background the window shows
// and may keep a strong reference to itself (SetInstance) so that a window
// nobody else holds lives until it closes. Subclasses' buttons may call
// the controller directly: the destructor removes them. Main thread.
class KLWindowController : public std::enable_shared_from_this<KLWindowController>
{
public:
    explicit KLWindowController(std::string title);
    virtual ~KLWindowController();
    KLWindowController(const KLWindowController&) = delete;
    KLWindowController& operator=(const KLWindowController&) = delete;

    // Which product background the window's content shows, and whether it
    // is scaled to the view.
    virtual int BackgroundID() const { return 0; }
    virtual bool ScaleBackground() const { return false; }

    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }
    void SetInstance(std::shared_ptr<KLWindowController> self) { m_instance = std::move(self); }
    bool HasInstance() const { return m_instance != nullptr; }

    void ShowWindow();
    // Hides the window after WindowWillClose.
    void Close();

protected:
    // The title bar's close button; closes the window.
    virtual void CloseButtonPressed() { Close(); }
    // Called before the window hides, by Close and by the title bar's close
    // button.
    virtual void WindowWillClose() {}

private:
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::shared_ptr<KLWindowController> m_instance;
};

}  // namespace klgui
