#pragma once

#include <memory>
#include <string>

namespace klplatform
{
class HeadlessView;
class HeadlessWindow;
}  // namespace klplatform

namespace klgui
{

class KLWidgetVideoMediator;

// The invitation popover of the video call: a small window beside the
// Invite button with "Send invitation" (the invitation's mail) and "Copy
// invitation" (its text on the clipboard), and, while the contact list is
// signed in, "Invite contact", which asks the contact chooser (unavailable
// with its reason where none can be asked). Each button closes the
// popover, then asks the mediator.
//
// Threads: the main thread. Holds its mediator weakly.
class KLWidgetVideoInvitePopoverViewController
    : public std::enable_shared_from_this<KLWidgetVideoInvitePopoverViewController>
{
public:
    static constexpr const char* kWindowTitle = "Invite to the video call";
    static constexpr const char* kInviteContactButton = "Invite contact";
    static constexpr const char* kSendMailButton = "Send invitation";
    static constexpr const char* kCopyToClipboardButton = "Copy invitation";
    static constexpr const char* kNoContactChooserReason =
        "choosing contacts for an invitation is not available here";
    static constexpr const char* kMeetingContactsReason =
        "a meeting invites contacts from its participant list";

    // `loggedIn`: the contact list is signed in (the contact button shows);
    // `noContactChooserReason`: why no contact can be chosen, empty when
    // one can.
    static std::shared_ptr<KLWidgetVideoInvitePopoverViewController> Create(
        bool loggedIn, std::string noContactChooserReason = kNoContactChooserReason);
    ~KLWidgetVideoInvitePopoverViewController();

    void SetDelegate(std::weak_ptr<KLWidgetVideoMediator> delegate);
    // Shows the popover above `anchor` (its window's position when it has
    // one).
    void ShowAsPopoverAtView(const std::shared_ptr<klplatform::HeadlessView>& anchor);
    void Close();
    bool IsShown() const;
    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }

    void InviteContact();
    void SendMail();
    void CopyToClipboard();

private:
    KLWidgetVideoInvitePopoverViewController(bool loggedIn, std::string noContactChooserReason);
    void BuildButtons();

    const bool m_loggedIn;
    const std::string m_noContactChooserReason;
    std::weak_ptr<KLWidgetVideoMediator> m_delegate;
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
};

}  // namespace klgui
