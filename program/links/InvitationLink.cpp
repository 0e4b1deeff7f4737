#include "program/links/InvitationLink.h"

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

std::shared_ptr<IKLWidgetVideo> VideoWidgetOf(const std::shared_ptr<CServerClientBaseGUI>& session)
{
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

void FillVideoChatInvitations(
    InvitationServices& services,
    std::function<std::shared_ptr<CServerClientBaseGUI>()> outgoingMeeting,
    std::function<std::shared_ptr<CServerClientBaseGUI>()> heldMeeting)
{
    // A video chat runs in the outgoing side's meeting session; any other
    // meeting invitation asks into the meeting this machine holds.
    services.currentMeeting = [outgoingMeeting,
                               heldMeeting](bool videoChat) -> std::optional<InvitationMeeting>
    { return MeetingOf(videoChat ? outgoingMeeting() : heldMeeting()); };
    services.isVideoChatRunning = [outgoingMeeting](bool checkWidget)
    {
        const auto session = outgoingMeeting();
        if (!checkWidget)
        {
            return session != nullptr;
        }
        const auto widget = VideoWidgetOf(session);
        return widget && widget->IsVideoChatRunning();
    };
    services.removePendingVideoPartner = [outgoingMeeting](std::uint32_t partnerID)
    {
        if (const auto widget = VideoWidgetOf(outgoingMeeting()))
        {
            widget->RemovePendingParticipant(partnerID);
        }
    };
    // The partner who asked to join is asked back into the running chat:
    // its request then carries the counter-invitation mark.
    services.inviteIntoVideoChat = [outgoingMeeting](std::uint32_t machineID)
    {
        const auto widget = VideoWidgetOf(outgoingMeeting());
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
}

void InstallInvitations()
{
    InvitationServices services = MakeDefaultInvitationServices();
    FillVideoChatInvitations(
        services,
        []() -> std::shared_ptr<CServerClientBaseGUI>
        {
            const auto manager = SessionManagerClient::GetInstance();
            return manager ? manager->FindMeetingSession() : nullptr;
        },
        []() -> std::shared_ptr<CServerClientBaseGUI>
        {
            const auto manager = SessionManagerServer::GetInstance();
            return manager ? manager->FindMeetingSession() : nullptr;
        });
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
