#include "gui/contacts/ContactVideoWidgetServices.h"

#include <optional>

#include "core/identity/SessionIdentifier.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/invite/CInvitePartnerToSession.h"
#include "gui/contacts/invite/VideoChatContactChooser.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace klgui
{

void FillContactVideoWidgetServices(VideoWidgetServices& services)
{
    services.findComputer = [](std::uint32_t partnerID) -> std::optional<VideoInviteeComputer>
    {
        const auto root = CBListRoot::GetInstance();
        const auto computer = root ? root->GetComputerByClientID(partnerID, false) : nullptr;
        if (!computer)
        {
            return std::nullopt;
        }
        VideoInviteeComputer found;
        found.name = computer->GetName();
        found.displayName = computer->GetDisplayName();
        if (const auto owner = root->GetContactByClientID(partnerID, false))
        {
            found.accountID = owner->GetAccountID();
            found.pictureBaseURL = owner->GetPictureBaseURL();
        }
        return found;
    };
    services.invitePartner =
        [](const VideoMeetingInvitation& invitation) -> std::optional<std::int32_t>
    {
        CMeetingPocketmeet::Invitation request;
        request.meetingNumber = static_cast<std::uint32_t>(invitation.meetingNumber);
        request.meetingPassword = invitation.meetingPassword;
        request.partnerID = invitation.partnerID;
        request.partnerName = invitation.partnerName;
        request.receiverAccountID = invitation.accountID.value_or(0);
        request.counterInvitation = invitation.flag;
        request.videoChat = invitation.videoChat;
        const std::uint32_t requestID = CMeetingPocketmeet::InvitePartner(request);
        if (requestID == 0)
        {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(requestID);
    };
    services.cancelInvitation = [](std::int32_t requestID, std::uint32_t partnerID)
    {
        if (const auto invitations = CInvitePartnerToSession::GetInstance())
        {
            invitations->CancelRequest(static_cast<std::uint32_t>(requestID), partnerID,
                                       klhelper::SupportSessionIdentifier());
        }
    };
    services.accountName = [](std::uint32_t accountID) -> std::wstring
    {
        const auto root = CBListRoot::GetInstance();
        if (!root)
        {
            return {};
        }
        if (accountID == root->GetAccountID())
        {
            return root->GetAccountProperties().displayName;
        }
        const auto contact = root->GetBuddy(accountID);
        return contact ? contact->GetDisplayName() : std::wstring();
    };
    services.isLoggedIn = [] { return IsBuddyListLoggedIn(); };
    services.canChooseContacts = [] { return VideoChatContactChooser::IsInstalled(); };
}

}  // namespace klgui
