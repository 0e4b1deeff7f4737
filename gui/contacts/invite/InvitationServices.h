#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/contacts/tree/BuddyTypes.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class IMessageBox;
}

namespace klgui
{

class GuiTimerSource;

// The meeting a participant request asks into: its number and password as
// the running session's connect parameters hold them.
struct InvitationMeeting
{
    std::uint32_t number = 0;
    std::wstring password;
};

// What a remote-control join needs after the user accepted a request that
// names a partner to connect to.
struct RemoteControlJoin
{
    std::uint32_t partnerID = 0;
    std::wstring text9;
    std::uint32_t number10 = 0;
    std::wstring text11;
    std::uint32_t askingMachineID = 0;
};

// The settings the invitations read, each time they need them.
struct InvitationSettings
{
    // "MsgBoxDefaultTimeout", seconds.
    std::uint32_t messageBoxTimeoutSeconds = 30;
    // "BuddyNotificationTimeout", milliseconds.
    std::uint32_t notificationTimeoutMilliseconds = 7000;
    // "VC_ShareVideo".
    bool shareVideo = true;
    // "AccessControl\AC_AllowOutgoingConnections".
    bool allowOutgoingConnections = true;
    // The meeting access rules refuse joining a meeting (their item 1).
    bool meetingJoinRestricted = false;
};

// What the invitations need of the layers around the contact list: the
// link to the service, this machine and its account, the clock of the
// request and box time-outs, the boxes and notices a person sees, and the
// sessions (the incoming side lies above the contact list, so the
// application fills those in at start-up). Every function may be empty:
// then the invitations do without it (and say so in the log where that
// loses something).
struct InvitationServices
{
    // Sends a command to the service over the IPC link; false when nothing
    // was sent.
    std::function<bool(klhelper::BCommand& command)> sendToService;
    // This machine's own ID ("ClientIdOfSession").
    std::function<std::uint32_t()> ownMachineID;
    // The signed-in account's properties (account ID 0 while signed out).
    std::function<klbuddytypes::tAccountProperties()> signedInAccount;
    std::function<InvitationSettings()> settings;
    // The request time-outs count on it.
    std::shared_ptr<GuiTimerSource> timers;
    // A new message box with its texts and two button types (0: none),
    // the interface's own unless replaced.
    std::function<std::shared_ptr<klshared::IMessageBox>(
        const std::wstring& title, const std::wstring& text, int buttonType1, int buttonType2)>
        makeMessageBox;
    // A tray notice with its display time; `outcome` marks the notice of a
    // request's outcome (shown with the state of an ended request).
    std::function<void(const std::wstring& text, std::uint32_t timeoutMilliseconds, bool outcome)>
        notify;

    // The running meeting: for a video chat the outgoing side's meeting
    // session, else the incoming side's meeting session.
    std::function<std::optional<InvitationMeeting>(bool videoChat)> currentMeeting;
    // Whether the outgoing side has a meeting session and, with
    // `checkWidget`, its video widget runs a video chat.
    std::function<bool(bool checkWidget)> isVideoChatRunning;
    // The video widget of the current meeting drops the pending tile of the
    // partner (called on the main thread).
    std::function<void(std::uint32_t partnerID)> removePendingVideoPartner;
    // The video widget of the outgoing meeting session invites the machine
    // back into its video chat (counter-invitation); false without one.
    std::function<bool(std::uint32_t machineID)> inviteIntoVideoChat;
    // Starts the remote-control connection of an accepted join.
    std::function<void(const RemoteControlJoin& join)> joinRemoteControl;
    // Sends a command to the partner through the secure channel; the
    // handler hears the error (0 for none) and the partner's response.
    std::function<void(std::uint32_t partnerID, const klhelper::BCommand& command,
                       std::function<void(int error, const klhelper::BCommand& response)> handler)>
        sendNearby;
    // An invitation was sent (the in-app messages count it).
    std::function<void()> reportInvitation;
    // Runs work on the main thread (inline when empty).
    std::function<void(std::function<void()> work)> postToMainThread;
};

// The services as the running program fills them from the settings, the
// IPC link, the contact-list root, the message boxes and the tray; the
// session parts stay empty until the application adds them.
InvitationServices MakeDefaultInvitationServices();

}  // namespace klgui
