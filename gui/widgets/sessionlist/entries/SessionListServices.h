#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class MeetingIdentifier;
}

namespace klshared
{
class CPseudoSocket;
}

namespace klgui
{

class CServerClientBaseGUI;

// One open connection-information window; destroying the holder closes it.
// Main thread.
class IConnectionInfoWindow
{
public:
    virtual ~IConnectionInfoWindow() = default;
    // Opens the window (queued to the main thread, not waited for).
    virtual void Show() = 0;
};

// What the rows do with an incoming session object of this computer. Main
// thread.
class IIncomingSessionEntryActions
{
public:
    virtual ~IIncomingSessionEntryActions() = default;
    // The remote-control values (0 allowed, 1 after confirmation, 2 denied)
    // of the rules this computer applies and of the rules taken over from
    // the partner.
    virtual int GetLocalRemoteControl() const = 0;
    virtual int GetAppliedRemoteControl() const = 0;
    // The partner's input is switched off.
    virtual bool IsPartnerInputDisabled() const = 0;
    // Asks the participant to confirm the request item (about the second
    // participant when that is valid); whether it went out.
    virtual bool SendAccessControlRequest(std::uint32_t item,
                                          const klhelper::ParticipantIdentifier& participant,
                                          const klhelper::ParticipantIdentifier& second) = 0;
    // Switches the partner's input off, or asks to switch it on again.
    virtual void SetPartnerInputDisabled(bool disable) = 0;
};

// What the participant list (its entries, the widget and its mediator)
// needs of the layers above the widget framework: the contact list, the
// outgoing and incoming session managers, the connection-information
// window and the mail of a meeting invitation. The program installs it at
// start-up (program); an empty entry answers false or empty and does
// nothing. Main thread.
struct SessionListServices
{
    // --- The contact list.
    // The contact tree exists.
    std::function<bool()> contactListExists;
    // The contact list is signed in.
    std::function<bool()> contactListSignedIn;
    // A contact with that account is in the tree.
    std::function<bool(std::uint32_t accountID)> isContact;
    // The first group that is synchronised and not shared; none without.
    std::function<std::optional<std::uint32_t>()> firstUnsharedSyncGroup;
    // Sends the add-contact request for the account into the group.
    std::function<void(std::uint32_t accountID, std::uint32_t groupID)> requestAddContact;
    // The picture base address of the contact with that account; none when
    // the account is no contact.
    std::function<std::optional<std::string>(std::uint32_t accountID)> contactPictureBaseURL;

    // --- Outgoing sessions.
    // An outgoing session is busy with file data.
    std::function<bool()> anyOutgoingSessionBusy;
    std::function<std::shared_ptr<CServerClientBaseGUI>(std::uint32_t sessionID)>
        findOutgoingSession;
    // Closes the file-transfer window of the outgoing session.
    std::function<void(const std::shared_ptr<CServerClientBaseGUI>&)> closeFileTransfer;

    // --- Incoming sessions.
    // An incoming session runs a file transfer.
    std::function<bool()> anyIncomingFileTransfer;
    std::function<std::shared_ptr<CServerClientBaseGUI>(std::uint32_t sessionID)>
        findIncomingSession;
    // The actions on the session when it is an incoming session object of
    // this computer; empty otherwise.
    std::function<std::shared_ptr<IIncomingSessionEntryActions>(
        const std::shared_ptr<CServerClientBaseGUI>&)>
        incomingSessionActions;
    // The pseudo socket of the session (incoming first) that holds the
    // participant; empty when none.
    std::function<std::shared_ptr<klshared::CPseudoSocket>(
        const klhelper::ParticipantIdentifier& participant)>
        findSessionForParticipant;

    // --- Windows.
    // The connection-information window of the session under the partner's
    // name, not shown yet.
    std::function<std::shared_ptr<IConnectionInfoWindow>(
        const std::shared_ptr<CServerClientBaseGUI>& session, const std::wstring& partnerName)>
        makeConnectionInfo;
    // --- Mail.
    // Fills the meeting invitation and shows it in its mail window; false
    // when nothing was shown.
    std::function<bool(const klhelper::MeetingIdentifier& meeting, const std::wstring& password,
                       const std::wstring& conferenceCallText)>
        composeMeetingInvitation;
};

void SetSessionListServices(SessionListServices services);
// A copy of the installed services.
SessionListServices GetSessionListServices();

}  // namespace klgui
