#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace klhelper
{
class MeetingIdentifier;
}

namespace klgui
{

class CServerClientBaseGUI;

// A contact-list entry the invitation dialog chose, as the video widget
// needs it: a contact (kind 4) with its computers, or one computer (kind 8).
struct VideoInviteeContact
{
    static constexpr int kKindContact = 4;
    static constexpr int kKindComputer = 8;

    struct Computer
    {
        std::uint32_t clientID = 0;
        // This computer itself: never invited.
        bool ownMachine = false;
    };

    int kind = 0;
    std::wstring displayName;
    std::optional<std::uint32_t> accountID;
    std::string pictureBaseURL;
    // A contact's computers in the contact's order; the computer itself for
    // kind 8.
    std::vector<Computer> computers;
};

// A computer of the contact list found by partner ID, with its owner when
// the list has one.
struct VideoInviteeComputer
{
    std::wstring name;
    std::wstring displayName;
    std::optional<std::uint32_t> accountID;
    std::string pictureBaseURL;
};

// An invitation of a partner into the running meeting.
struct VideoMeetingInvitation
{
    std::uint32_t partnerID = 0;
    std::wstring partnerName;
    // The meeting's number and its text ("m12-345-678").
    std::int32_t meetingNumber = 0;
    std::wstring meetingID;
    std::wstring meetingPassword;
    std::optional<std::uint32_t> accountID;
    // The counter-invitation mark.
    bool flag = false;
    // Into the video chat the widget holds (not a meeting's widget): a
    // refusal or time-out then takes the partner's pending tile away.
    bool videoChat = false;
};

// What the video widget needs of the layers above the widget framework (the
// contact list and its invitations, the incoming sessions, the mail of an
// invitation). The program installs it at start-up; an empty entry answers
// empty or does nothing, and the caller logs what it could not do. Any
// thread.
struct VideoWidgetServices
{
    // The computer of that partner ID in the contact list; empty when none.
    std::function<std::optional<VideoInviteeComputer>(std::uint32_t partnerID)> findComputer;
    // Sends the invitation; answers the request ID the invitation service
    // assigned, empty when nothing was sent.
    std::function<std::optional<std::int32_t>(const VideoMeetingInvitation&)> invitePartner;
    // Withdraws the invitation request of that ID for the partner.
    std::function<void(std::int32_t requestID, std::uint32_t partnerID)> cancelInvitation;
    // The name the contact list knows for an account: the signed-in
    // account's own name or a contact's display name; empty when unknown.
    std::function<std::wstring(std::uint32_t accountID)> accountName;
    // Whether an account is signed in to the contact list.
    std::function<bool()> isLoggedIn;
    // Whether a contact chooser answers the video chat's invite
    // notification (KLWidgetVideoMediator::InviteContact).
    std::function<bool()> canChooseContacts;
    // The incoming sessions of the process (the incoming-session manager's).
    std::function<std::vector<std::shared_ptr<CServerClientBaseGUI>>()> incomingSessions;
    // Shows the invitation into the meeting in its mail window, or copies
    // its text to the clipboard; false when nothing was done.
    std::function<bool(const klhelper::MeetingIdentifier& meeting, const std::wstring& password,
                       const std::wstring& subject, bool copyToClipboard)>
        composeInvitation;
};

void SetVideoWidgetServices(VideoWidgetServices services);
// A copy of the installed services.
VideoWidgetServices GetVideoWidgetServices();

}  // namespace klgui
