#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/client/window/CInstantSupportInfoWindow.h"
#include "gui/client/window/WaitingRoomController.h"

// The content of the instant-support waiting room: the status text, and the
// abort of the connection attempt when the user closes the window (once,
// however often the window reports its closing). Main thread.
class InstantSupportWaitingRoomViewController : public klgui::ClientWindowDelegate
{
public:
    using Abort = std::function<void()>;

    // `abort` ends the connection attempt; by default the main window's.
    explicit InstantSupportWaitingRoomViewController(Abort abort = {});

    bool ShouldCloseWindow() override { return true; }
    void WindowDidClose() override;
    std::optional<std::wstring> Title() const override { return std::nullopt; }
    std::wstring StatusText() const override { return m_statusText; }

    void SetStatusText(const std::wstring& text) { m_statusText = text; }
    bool IsClosing() const { return m_closing; }
    void SetClosing(bool closing) { m_closing = closing; }

private:
    Abort m_abort;
    std::wstring m_statusText;
    bool m_closing = false;
};

namespace klgui
{

// The instant-support info window of this interface: a waiting-room window
// with the status text. Show and the destruction may run on any thread; the
// window work is done on the main thread.
class InstantSupportWaitingRoom : public CInstantSupportInfoWindow
{
public:
    InstantSupportWaitingRoom(const std::wstring& text, bool useStandardText,
                              InstantSupportWaitingRoomViewController::Abort abort = {});
    ~InstantSupportWaitingRoom() override;

    void Show(std::uint64_t value) override;

    const std::shared_ptr<WaitingRoomController>& GetWindowController() const
    {
        return m_windowController;
    }

private:
    std::shared_ptr<InstantSupportWaitingRoomViewController> m_content;
    std::shared_ptr<WaitingRoomController> m_windowController;
};

}  // namespace klgui
