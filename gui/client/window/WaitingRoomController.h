#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gui/mainwindow/dialogs/KLWindowController.h"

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
};

// The window in which an outgoing connection waits for its partner, around
// a content delegate. Only a close by the user reaches the delegate; a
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

protected:
    void CloseButtonPressed() override;

private:
    std::shared_ptr<ClientWindowDelegate> m_delegate;
};

}  // namespace klgui
