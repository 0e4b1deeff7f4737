#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace klshared
{
class CPseudoSocket;
}

namespace klgui
{

class CServerClientBaseGUI;
class IConnectionInfoWindow;

// What the participant-list entries need of the layers above the widget
// framework: the contact list, the outgoing and incoming session managers
// and the connection-information window. The program installs it at
// start-up (app/launch); an empty entry answers false, empty or nothing,
// and does nothing. Main thread.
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

    // --- The sessions.
    // An outgoing session is busy with file data.
    std::function<bool()> anyOutgoingSessionBusy;
    // An incoming session runs a file transfer.
    std::function<bool()> anyIncomingFileTransfer;
    // The pseudo socket of the session that holds the participant; empty
    // when none.
    std::function<std::shared_ptr<klshared::CPseudoSocket>(
        const klhelper::ParticipantIdentifier& participant)>
        findSessionForParticipant;

    // --- Windows.
    // Opens the connection-information window of the session with the
    // partner's name; the window closes when the returned holder goes.
    std::function<std::shared_ptr<IConnectionInfoWindow>(
        const std::shared_ptr<CServerClientBaseGUI>& session, const std::wstring& partnerName)>
        openConnectionInfo;
};

// One open connection-information window; destroying it closes the window.
class IConnectionInfoWindow
{
public:
    virtual ~IConnectionInfoWindow() = default;
    virtual void Show() = 0;
};

void SetSessionListServices(SessionListServices services);
// A copy of the installed services.
SessionListServices GetSessionListServices();

}  // namespace klgui
