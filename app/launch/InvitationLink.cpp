#include "app/launch/InvitationLink.h"

#include <memory>

#include "gui/contacts/invite/CInvitePartnerToSession.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/SessionManagerServer.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{

void InstallInvitations()
{
    InvitationServices services = MakeDefaultInvitationServices();
    // A meeting invitation asks into the meeting this machine holds; the
    // outgoing side's meeting with its video chat comes with the video
    // widget's invitations, so a video chat takes its number from the
    // caller until then.
    services.currentMeeting = [](bool videoChat) -> std::optional<InvitationMeeting>
    {
        if (videoChat)
        {
            return std::nullopt;
        }
        const auto manager = SessionManagerServer::GetInstance();
        const auto session = manager ? manager->FindMeetingSession() : nullptr;
        const auto param = session ? session->GetConnectParam() : nullptr;
        if (!param)
        {
            return std::nullopt;
        }
        InvitationMeeting meeting;
        meeting.number = static_cast<std::uint32_t>(param->meetingIdentifier.GetNumber());
        meeting.password = param->meetingPassword;
        return meeting;
    };
    CInvitePartnerToSession::SetInstance(std::make_shared<CInvitePartnerToSession>(services));
}

void ReleaseInvitations()
{
    CInvitePartnerToSession::SetInstance(nullptr);
}

}  // namespace klgui
