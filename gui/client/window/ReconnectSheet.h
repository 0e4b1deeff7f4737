#pragma once

#include <functional>
#include <memory>

namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{

class ReconnectWindowController;

// The session window's side of the reconnect sheet, which the session's tab
// shows while its connection is being restored and hides once it is back:
// the sheet is made once and begun only while it is not already showing;
// ended with the close button it closes the session window (which ends the
// session); either way the window then forgets it. Main thread.
class ReconnectSheet
{
public:
    ReconnectSheet(std::weak_ptr<klplatform::HeadlessWindow> sessionWindow,
                   std::function<void()> closeSessionWindow);
    ~ReconnectSheet();
    ReconnectSheet(const ReconnectSheet&) = delete;
    ReconnectSheet& operator=(const ReconnectSheet&) = delete;

    void ShowReconnectWindow();
    void HideReconnectWindow();
    // The sheet's controller while the window keeps one.
    const std::shared_ptr<ReconnectWindowController>& GetController() const { return m_controller; }

private:
    void SheetDidEnd(int code);

    const std::weak_ptr<klplatform::HeadlessWindow> m_sessionWindow;
    const std::function<void()> m_closeSessionWindow;
    std::shared_ptr<ReconnectWindowController> m_controller;
};

}  // namespace klgui
