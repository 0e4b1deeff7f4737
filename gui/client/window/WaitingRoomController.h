#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
class TextView;
}

namespace klgui
{

// What a waiting-room window asks of its content: whether the user may
// close it, what happens once the user closed it, and its title (none: the
// window's own). Main thread.
class ClientWindowDelegate
{
public:
    virtual ~ClientWindowDelegate() = default;
    virtual bool ShouldCloseWindow() = 0;
    virtual void WindowDidClose() = 0;
    virtual std::optional<std::wstring> Title() const = 0;
    // The text the window shows under "Status".
    virtual std::wstring StatusText() const = 0;
    // The progress line under "Progress"; none: the window has no such line.
    virtual std::optional<std::wstring> ProgressText() const { return std::nullopt; }
};

// The content of a remote-control session's waiting room: "connecting to"
// the partner and a progress line, which the window mediator sets; the
// mediator also decides the window's close (through the two functions,
// which hold it weakly; without them the window closes freely). Main
// thread.
class RemoteControlWaitingRoomViewController : public ClientWindowDelegate
{
public:
    RemoteControlWaitingRoomViewController(std::function<bool()> shouldCloseWindow = {},
                                           std::function<void()> windowDidClose = {});

    bool ShouldCloseWindow() override;
    void WindowDidClose() override;
    std::optional<std::wstring> Title() const override { return std::nullopt; }
    std::wstring StatusText() const override { return m_statusText; }
    std::optional<std::wstring> ProgressText() const override { return m_progressText; }

    void SetStatusText(const std::wstring& text) { m_statusText = text; }
    void SetProgressText(const std::wstring& text) { m_progressText = text; }
    // "IDS_CONNECTING_TO" with the partner's name.
    void SetConnectingTo(const std::wstring& partnerName);

private:
    const std::function<bool()> m_shouldCloseWindow;
    const std::function<void()> m_windowDidClose;
    std::wstring m_statusText;
    std::wstring m_progressText;
};

// The window in which an outgoing connection waits for its partner, around
// a content delegate: a spinner, the status as its headline ("Status") and
// below it the progress ("Progress", shown once the delegate has one), all
// centred in the window. Only a close by the user reaches the delegate; a
// close by the program (after ResetDelegate) does not. Main thread.
class WaitingRoomController : public KLWindowController
{
public:
    static constexpr const char* kWindowTitle = "Waiting room";

    explicit WaitingRoomController(std::shared_ptr<ClientWindowDelegate> delegate);

    void SetWaitingRoomContentViewController(std::shared_ptr<ClientWindowDelegate> content);
    // Shows the content's status text again.
    void UpdateContent();
    void ResetDelegate();
    // Follows the remote-control window's frame: an empty frame changes
    // nothing; a sibling at least as large as the minimum size gives its
    // frame; otherwise the minimum size at the sibling's left edge and top
    // (centred on the screen when that would reach below its zero line).
    void UpdateFrameForSiblingFrame(const klplatform::WindowFrame& sibling);
    // The window's link: opens the product's home page.
    void OnHyperlinkWeb();
    static klplatform::WindowFrame MinimumSize() { return {0, 0, 480, 360}; }

protected:
    void CloseButtonPressed() override;

private:
    void BuildViews();

    std::shared_ptr<ClientWindowDelegate> m_delegate;
    std::shared_ptr<klplatform::TextView> m_status;
    std::shared_ptr<klplatform::TextView> m_progress;
};

}  // namespace klgui
