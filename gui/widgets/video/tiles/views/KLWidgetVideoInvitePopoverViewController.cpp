/*
 * Builds the small invitation window of a video call and passes its button clicks on to the
 * mediator. Create makes the object first and its buttons second; their callbacks hold the object
 * weakly and run one of its member functions on a click. The three invitation functions hide the
 * window and then call the mediator, which SetDelegate must have supplied by then, or the click
 * just closes the popover. The window is kept for the object's whole life, so it can be hidden and
 * shown again.
 */
#include "gui/widgets/video/tiles/views/KLWidgetVideoInvitePopoverViewController.h"

#include <utility>
#include <vector>

#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace video_invite_popover
{

constexpr double kWidth = 260;
constexpr double kHeight = 90;

}  // namespace video_invite_popover

std::shared_ptr<KLWidgetVideoInvitePopoverViewController>
KLWidgetVideoInvitePopoverViewController::Create(bool loggedIn, std::string noContactChooserReason)
{
    std::shared_ptr<KLWidgetVideoInvitePopoverViewController> popover(
        new KLWidgetVideoInvitePopoverViewController(loggedIn, std::move(noContactChooserReason)));
    // Runs after the constructor because weak_from_this gives an empty pointer until a shared_ptr
    // owns the object; with buttons built any earlier, a click would do nothing.
    popover->BuildButtons();
    return popover;
}

KLWidgetVideoInvitePopoverViewController::KLWidgetVideoInvitePopoverViewController(
    bool loggedIn, std::string noContactChooserReason)
    : m_loggedIn(loggedIn),
      m_noContactChooserReason(std::move(noContactChooserReason)),
      m_window(klplatform::HeadlessWindow::Create(kWindowTitle))
{
}

KLWidgetVideoInvitePopoverViewController::~KLWidgetVideoInvitePopoverViewController()
{
    // The window can outlive the popover through a pointer taken from GetWindow, so it gives up
    // its buttons and its close handler here and leaves the screen.
    m_window->SetButtons({});
    m_window->SetCloseHandler(nullptr);
    m_window->Hide();
}

void KLWidgetVideoInvitePopoverViewController::BuildButtons()
{
    const std::weak_ptr<KLWidgetVideoInvitePopoverViewController> weakSelf = weak_from_this();
    const auto act = [weakSelf](void (KLWidgetVideoInvitePopoverViewController::*action)())
    {
        return [weakSelf, action]
        {
            // The locked pointer keeps the popover alive until the action returns, even if the
            // last other reference to it goes away during the mediator's call.
            if (const auto self = weakSelf.lock())
            {
                ((*self).*action)();
            }
        };
    };
    std::vector<klplatform::HeadlessWindow::Button> buttons;
    if (m_loggedIn)
    {
        buttons.push_back({kInviteContactButton, "", true,
                           act(&KLWidgetVideoInvitePopoverViewController::InviteContact)});
    }
    buttons.push_back(
        {kSendMailButton, "\r", true, act(&KLWidgetVideoInvitePopoverViewController::SendMail)});
    buttons.push_back({kCopyToClipboardButton, "", true,
                       act(&KLWidgetVideoInvitePopoverViewController::CopyToClipboard)});
    m_window->SetButtons(std::move(buttons));
    // The button is addressed by its title, so this has to follow SetButtons, and without a
    // sign-in there is no such button to mark. An empty reason leaves the button usable.
    if (m_loggedIn && !m_noContactChooserReason.empty())
    {
        m_window->SetButtonUnavailable(kInviteContactButton, m_noContactChooserReason);
    }
    m_window->GetContentView()->AddSubview(
        std::make_shared<klplatform::TextView>("", "Invite a partner into this video call:"));
    m_window->SetCloseHandler(act(&KLWidgetVideoInvitePopoverViewController::Close));
}

void KLWidgetVideoInvitePopoverViewController::SetDelegate(
    std::weak_ptr<KLWidgetVideoMediator> delegate)
{
    m_delegate = std::move(delegate);
}

void KLWidgetVideoInvitePopoverViewController::ShowAsPopoverAtView(
    const std::shared_ptr<klplatform::HeadlessView>& anchor)
{
    klplatform::WindowFrame frame{0, 0, video_invite_popover::kWidth,
                                  video_invite_popover::kHeight};
    if (anchor)
    {
        const klplatform::WindowFrame at = anchor->GetFrameOnScreen();
        // An anchor at x 40, y 100 with a height of 24 puts the popover at 40, 124; without an
        // anchor it goes to 0, 0.
        frame.x = at.x;
        frame.y = at.y + at.height;
    }
    m_window->SetFrame(frame);
    m_window->Show();
}

void KLWidgetVideoInvitePopoverViewController::Close()
{
    m_window->Hide();
}

bool KLWidgetVideoInvitePopoverViewController::IsShown() const
{
    return m_window->IsVisible();
}

void KLWidgetVideoInvitePopoverViewController::InviteContact()
{
    Close();
    if (const auto delegate = m_delegate.lock())
    {
        delegate->InviteContact();
    }
}

void KLWidgetVideoInvitePopoverViewController::SendMail()
{
    Close();
    if (const auto delegate = m_delegate.lock())
    {
        delegate->SendMail();
    }
}

void KLWidgetVideoInvitePopoverViewController::CopyToClipboard()
{
    Close();
    if (const auto delegate = m_delegate.lock())
    {
        delegate->CopyToClipboard();
    }
}

}  // namespace klgui
