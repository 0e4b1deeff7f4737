// The video widget's menu and the actions of its bar.
#include "gui/widgets/video/KLWidgetVideoViewController.h"

#include "gui/widgets/video/KLWidgetVideoMediator.h"

#include "gui/widgets/video/VideoWidgetServices.h"

#include "gui/widgets/video/tiles/VideoTileServices.h"

#include "gui/widgets/video/tiles/views/KLWidgetVideoInvitePopoverViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoLocalViewController.h"

#include "platform/application/windows/views/ButtonView.h"

#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{

// ---- Menu and actions.

std::vector<WidgetMenuEntry> KLWidgetVideoViewController::WidgetMenuItems() const
{
    // The last flag of the first three entries compares one field with 2, 1 and 0, so at most one
    // of them is set: with 1 stored, just kMenuFullVideo has it. Zero means that no number of
    // columns is forced.
    std::vector<WidgetMenuEntry> items = {
        {kMenuHalfVideo, L"IDS_HALF_VIDEO", true, m_forcedNumberOfColumns == 2},
        {kMenuFullVideo, L"IDS_FULL_VIDEO", true, m_forcedNumberOfColumns == 1},
        {kMenuAutoVideo, L"IDS_AUTO_VIDEO", true, m_forcedNumberOfColumns == 0},
        {kWidgetMenuSeparator, L"", true, false},
    };
    // The list is built from the state at the time of the call. It has six entries while the
    // camera is sending and five otherwise, so a position in it does not identify an entry; the
    // identifier does.
    if (m_sending)
    {
        items.push_back({kMenuCameraStop, L"IDS_CAMERA_STOP", true, false});
    }
    items.push_back({kMenuCameraSettings, L"IDS_CAMERA_SETTINGS", true, false});
    return items;
}

// The column numbers set here must match those WidgetMenuItems compares with, or the flag would
// appear at another entry than the one chosen.
void KLWidgetVideoViewController::MenuItemSelection(std::uint32_t identifier)
{
    switch (identifier)
    {
        case kMenuHalfVideo:
            SetForcedNumberOfColumns(2);
            break;
        case kMenuFullVideo:
            SetForcedNumberOfColumns(1);
            break;
        case kMenuAutoVideo:
            SetForcedNumberOfColumns(0);
            break;
        case kMenuCameraStop:
            SetSending(false);
            break;
        case kMenuCameraSettings:
            ShowVideoPreferences();
            break;
        default:
            break;
    }
}

// Sending is switched off while the widget is still open, and the widget is closed after that.
// CloseVideoCall takes the same path.
void KLWidgetVideoViewController::CloseVideoWidget()
{
    SetSending(false);
    CloseWidget();
}

void KLWidgetVideoViewController::CloseVideoCall()
{
    CloseVideoWidget();
}

void KLWidgetVideoViewController::ToggleCamera()
{
    // The button's reason text is the gate: while it holds any text, a toggle does nothing. The
    // menu's stop entry calls SetSending directly and does not pass this test.
    if (m_cameraButton->GetUnavailableReason().empty())
    {
        SetSending(!m_sending);
    }
}

void KLWidgetVideoViewController::InviteToVideoCall()
{
    InviteToVideoCall(m_inviteButton);
}

void KLWidgetVideoViewController::InviteToVideoCall(
    const std::shared_ptr<klplatform::HeadlessView>& anchor)
{
    const auto mediator = GetVideoWidgetMediator();
    // The member holds one popover, so the earlier one is closed before its pointer is replaced.
    if (m_invitePopover)
    {
        m_invitePopover->Close();
    }
    using InvitePopover = KLWidgetVideoInvitePopoverViewController;
    const VideoWidgetServices services = GetVideoWidgetServices();
    // The first reason that applies wins. Without a mediator, or outside a video chat, it is
    // kMeetingContactsReason, whatever the services offer. In a video chat the callback is tested
    // for being set before it is called, and an empty text means that contacts can be chosen.
    const char* noChooserReason = !(mediator && mediator->IsVideoChat())
                                      ? InvitePopover::kMeetingContactsReason
                                  : services.canChooseContacts && services.canChooseContacts()
                                      ? ""
                                      : InvitePopover::kNoContactChooserReason;
    m_invitePopover = InvitePopover::Create(mediator && mediator->IsLoggedIn(), noChooserReason);
    m_invitePopover->SetDelegate(mediator);
    // A null anchor falls back to the bar's invite button.
    m_invitePopover->ShowAsPopoverAtView(anchor ? anchor : m_inviteButton);
}

void KLWidgetVideoViewController::ShareScreen()
{
    // Without a mediator the action does nothing; the three actions below follow the same rule.
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->ShareScreen();
    }
}

void KLWidgetVideoViewController::OpenChat()
{
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->OpenChat();
    }
}

void KLWidgetVideoViewController::OpenFileBox()
{
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->OpenFileBox();
    }
}

void KLWidgetVideoViewController::ShowPhoneConferenceInformation()
{
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->ShowPhoneConferenceInformation();
    }
}

void KLWidgetVideoViewController::ShowAudioPreferences()
{
    // The callback is fetched anew at each call, and if none is set the request is dropped.
    if (const auto show = GetVideoTileServices().showPreferences)
    {
        show(KLWidgetVideoLocalViewController::kAudioPreferencesTab);
    }
}

void KLWidgetVideoViewController::ShowVideoPreferences()
{
    if (const auto show = GetVideoTileServices().showPreferences)
    {
        show(KLWidgetVideoLocalViewController::kVideoPreferencesTab);
    }
}

void KLWidgetVideoViewController::PreferencesMenuChosen(int index)
{
    // The pop-up is a menu of actions, not a choice that stays.
    m_preferencesMenu->SetSelected(-1);
    // Index 0 is audio and 1 is video, which must agree with the order of the pop-up's entries.
    // Any other index, such as the -1 of a cleared selection, opens nothing.
    if (index == 0)
    {
        ShowAudioPreferences();
    }
    else if (index == 1)
    {
        ShowVideoPreferences();
    }
}

}  // namespace klgui
