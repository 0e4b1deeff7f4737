// The asking side of an invitation: the partner invited into a meeting or
// a video chat, and the request to join a partner's meeting.
#include "gui/contacts/invite/CInvitePartnerToSession.h"

#include <utility>
#include <vector>

#include "core/logging/Logging.h"

#include "gui/contacts/BuddyCommands.h"

#include "gui/contacts/invite/InvitationCommands.h"
#include "gui/contacts/invite/InvitationHelpers.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klhelper::Log;
using klhelper::LogFormat;

void AddByte(BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

}  // namespace

std::uint32_t CMeetingPocketmeet::InvitePartner(const Invitation& invitation)
{
    const auto invitations = CInvitePartnerToSession::GetInstance();
    if (!invitations)
    {
        Log(L"CMeetingPocketmeet::InvitePartner: no invitations in this process",
            klhelper::LogLevelError);
        return 0;
    }
    return InvitePartner(*invitations, invitation);
}

std::uint32_t CMeetingPocketmeet::InvitePartner(CInvitePartnerToSession& invitations,
                                                const Invitation& invitation)
{
    auto data = std::make_shared<MeetingPocketmeetData>();
    data->partnerID = invitation.partnerID;
    data->partnerName = invitation.partnerName;
    data->receiverAccountID = invitation.receiverAccountID;
    data->videoChat = invitation.videoChat;
    data->supportSession = invitation.supportSession;
    data->completion = invitation.completion;
    data->group = invitation.group;
    data->groupKey = invitation.groupKey;
    data->nearbyAccess = invitation.nearbyAccess;
    data->value = invitation.value;
    std::uint32_t number = invitation.meetingNumber;
    std::wstring password = invitation.meetingPassword;
    if (number == 0)
    {
        const auto& services = invitations.GetServices();
        const auto meeting = services.currentMeeting ? services.currentMeeting(invitation.videoChat)
                                                     : std::optional<InvitationMeeting>();
        if (meeting)
        {
            number = meeting->number;
            password = meeting->password;
        }
    }
    if (invitations.GetServices().reportInvitation)
    {
        invitations.GetServices().reportInvitation();
    }
    return SendParticipantRequest(invitations, data, number, password, std::wstring(),
                                  invitation.counterInvitation);
}

std::uint32_t CMeetingPocketmeet::SendParticipantRequest(
    CInvitePartnerToSession& invitations,
    const std::shared_ptr<CInvitePartnerToSession::InvitedPartnerData>& data,
    std::uint32_t meetingNumber, const std::wstring& password, const std::wstring& text,
    bool counterInvitation)
{
    std::uint32_t requestNumber = 0;
    while (requestNumber == 0)
    {
        requestNumber = BCommand::NewCommandID();
    }
    std::uint32_t kind = CInvitePartnerToSession::KindMeeting;
    if (data->videoChat)
    {
        kind = invitations.IsVideoChatRunning(true)
                   ? CInvitePartnerToSession::KindJoinRunningVideoChat
                   : CInvitePartnerToSession::KindVideoChat;
    }
    const std::uint32_t boxTimeout =
        invitations.GetServices().settings
            ? invitations.GetServices().settings().messageBoxTimeoutSeconds
            : InvitationSettings().messageBoxTimeoutSeconds;
    BCommand request(CInvitePartnerToSession::kParticipantRequestType, BuddyCommand::kClass,
                     nullptr);
    request.AddParamUInt(invitation::kReqKind, kind);
    request.AddParamUInt(invitation::kReqMeetingNumber, meetingNumber);
    request.AddParam(invitation::kReqPassword, password);
    request.AddParam(invitation::kReqForeignText, text);
    request.AddParamUInt(invitation::kReqCapabilities,
                         CInvitePartnerToSession::kMeetingCapabilities);
    request.AddParamUInt(invitation::kReqBoxTimeout, boxTimeout);
    AddByte(request, invitation::kReqCounterInvitation, counterInvitation);
    invitations.AddPendingRequest(boxTimeout + CInvitePartnerToSession::kRequestGraceSeconds,
                                  requestNumber, data, text.empty());
    invitations.SendInvitation(requestNumber, std::move(request), data);
    return requestNumber;
}

}  // namespace klgui
