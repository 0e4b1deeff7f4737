#include "app/launch/InvitationLink.h"

#include <memory>
#include <optional>

#include "gui/client/controller/CClient.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/contacts/invite/CInvitePartnerToSession.h"
#include "gui/contacts/invite/VideoChatContactChooser.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/video/IKLWidgetVideo.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{
namespace
{

// The meeting session this machine joined or started as the outgoing side:
// the one a video chat runs in.
std::shared_ptr<CServerClientBaseGUI> OutgoingMeetingSession()
{
    const auto manager = SessionManagerClient::GetInstance();
    return manager ? manager->FindMeetingSession() : nullptr;
}

std::shared_ptr<IKLWidgetVideo> OutgoingMeetingVideoWidget()
{
    const auto session = OutgoingMeetingSession();
    const auto widgets = session ? CWidgetManager::GetInstance() : nullptr;
    return widgets ? std::dynamic_pointer_cast<IKLWidgetVideo>(
                         widgets->GetWidget(kWidgetTypeVideo, session))
                   : nullptr;
}

std::optional<InvitationMeeting> MeetingOf(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto param = session ? session->GetConnectParam() : nullptr;
    if (!param)
    {
        return std::nullopt;
    }
    InvitationMeeting meeting;
    meeting.number = static_cast<std::uint32_t>(param->meetingIdentifier.GetNumber());
    meeting.password = param->meetingPassword;
    return meeting;
}

}  // namespace

void InstallInvitations()
{
    InvitationServices services = MakeDefaultInvitationServices();
    // A video chat runs in the outgoing side's meeting session; any other
    // meeting invitation asks into the meeting this machine holds.
    services.currentMeeting = [](bool videoChat) -> std::optional<InvitationMeeting>
    {
        if (videoChat)
        {
            return MeetingOf(OutgoingMeetingSession());
        }
        const auto manager = SessionManagerServer::GetInstance();
        return MeetingOf(manager ? manager->FindMeetingSession() : nullptr);
    };
    services.isVideoChatRunning = [](bool checkWidget)
    {
        if (!checkWidget)
        {
            return OutgoingMeetingSession() != nullptr;
        }
        const auto widget = OutgoingMeetingVideoWidget();
        return widget && widget->IsVideoChatRunning();
    };
    services.removePendingVideoPartner = [](std::uint32_t partnerID)
    {
        if (const auto widget = OutgoingMeetingVideoWidget())
        {
            widget->RemovePendingParticipant(partnerID);
        }
    };
    // The partner who asked to join is asked back into the running chat:
    // its request then carries the counter-invitation mark.
    services.inviteIntoVideoChat = [](std::uint32_t machineID)
    {
        const auto widget = OutgoingMeetingVideoWidget();
        if (!widget || !widget->IsVideoChatRunning())
        {
            return false;
        }
        const std::weak_ptr<IKLWidgetVideo> weakWidget = widget;
        PostToWidgetMainThread(
            [weakWidget, machineID]
            {
                if (const auto living = weakWidget.lock())
                {
                    living->InviteByPartnerId(machineID, true);
                }
            });
        return true;
    };
    CInvitePartnerToSession::SetInstance(std::make_shared<CInvitePartnerToSession>(services));
    // The video chat's "Invite contact" asks the person to choose here.
    VideoChatContactChooser::Install();
}

void ReleaseInvitations()
{
    VideoChatContactChooser::Release();
    CInvitePartnerToSession::SetInstance(nullptr);
}

}  // namespace klgui
