#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{

// The popover of the toolbar's comment item: a page of the product's web
// console on which the user comments the running session. The headless
// layer loads no pages: the popover is a transient window that shows the
// page's address in its "Address" field, and an address set into that
// field is a navigation of the page. The page asks to be closed by going
// to "about:close"; once loaded, the browser tab is selected.
//
// It keeps what the hosted web pages of the program share (the target
// address and the three callbacks) itself until those pages have a common
// base. Main thread.
class SessionCommentViewController : public KLWindowController
{
public:
    static constexpr const char* kWindowTitle = "Session comment";
    static constexpr const char* kAddressField = "Address";
    static constexpr const wchar_t* kCloseAddress = L"about:close";
    static constexpr const char* kBrowserTab = "HostedBrowserTabBrowser";
    // The view's frame (0, 0, 500, 400).
    static constexpr double kWidth = 500;
    static constexpr double kHeight = 400;

    // The target address is the console's comment page of the session
    // (none when it cannot be built; the popover is still made).
    explicit SessionCommentViewController(const std::wstring& clientGUID);

    const std::optional<std::wstring>& GetTargetURL() const { return m_targetURL; }
    const std::string& GetSelectedTabIdentifier() const { return m_selectedTab; }

    // Shows the popover and loads the target address.
    void ShowPopover();
    // The page goes to `address`: "about:close" closes the popover,
    // anything else loads.
    void LoadAddress(const std::wstring& address);
    // The hosting window went.
    void HostingWindowDidClose();

    // The hosted page's hooks: before a load (false: not loaded), after it,
    // and when the hosting window closes.
    std::function<bool(const std::wstring& address)> willLoadCallback;
    std::function<void()> didLoadCallback;
    std::function<void()> windowDidCloseCallback;

private:
    std::optional<std::wstring> m_targetURL;
    std::wstring m_loadedAddress;
    std::shared_ptr<klplatform::EditableFieldView> m_addressField;
    std::string m_selectedTab;
};

// The comment popover of a session, shown; the remote-control window keeps
// it while it is shown. Main thread.
std::shared_ptr<SessionCommentViewController> ShowSessionComment(const std::wstring& clientGUID);

}  // namespace klgui
