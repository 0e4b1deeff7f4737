#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/widgets/base/IKLWidget.h"
#include "participants/CParticipant.h"
#include "session/IEventHandler.h"
#include "session/participants/ChatRecipients.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// The platform-neutral part of the session chat (widget type 1): the chat
// between the participants of the sessions the widget is attached to, a
// different thing from the chat with contacts. It turns received chat
// commands (ChatCommand.h) into lines, sends typed text to everybody, to
// all organizers or to one participant, keeps the participant managers of
// its sessions and asks its platform part to rebuild the addressees when
// participants, their roles or rights, or the meeting's chat settings
// change.
//
// Sending reaches only the sessions attached to the widget: a private line
// goes into the attached session whose participants hold the addressee
// (participant identifiers are the session's own, so another session of
// the process could hold a stranger under the same identifier).
//
// Threads: commands arrive on the session threads, events on the thread
// that raises them; the set of participant managers sits under the widget's
// mutex, which is taken before the managers' own locks. The platform part
// moves all screen work to the main thread.
class IKLWidgetChat : public IKLWidget, public klshared::IEventHandler
{
public:
    // The colour of a received line's header (0xRRGGBB).
    static constexpr int kReceivedColour = 0xDF6900;
    // Name flags of a sender's and of an addressee's display name.
    static constexpr std::uint32_t kSenderNameFlags = 44;
    static constexpr std::uint32_t kAddresseeNameFlags = 60;
    // The meeting settings the chat follows: participants may chat with
    // everyone, and see all participants.
    static constexpr std::uint32_t kSettingChatWithEveryone = 1;
    static constexpr std::uint32_t kSettingSeeEveryone = 3;

    IKLWidgetChat();
    ~IKLWidgetChat() override;

    // Registers for the participant events (1000, 1001, 1018, 1017, 1006)
    // through the widget's own shared reference.
    void InitWidget() override;
    // An incoming-side widget outside meetings takes a remote-control
    // session of its side that it does not hold yet.
    void OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session) override;

    virtual void UpdateParticipantList() = 0;
    virtual void SelectChatPartner(const klhelper::ParticipantIdentifier& participant) = 0;
    // Shows a line: its text, the header of its sender and addressees and
    // the header's colour (0xRRGGBB).
    virtual void PrintMessage(const std::wstring& text, const std::wstring& header, int colour) = 0;
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // A chat command of the partner: shown under its sender's name, also
    // from a sender no participant manager of the widget knows.
    void ReceivedChatMessage(const klhelper::BCommand& command);
    // Sends the text to the addressees; true when at least one command
    // left through a session's channel.
    bool SendChatMessage(const klshared::ChatRecipients& recipients, const std::wstring& text);
    bool SendToAll(const std::wstring& text);
    bool SendToParticipant(const klhelper::ParticipantIdentifier& participant, int kind,
                           const std::wstring& text);
    // A private-form command (parameter 3 set) goes into the attached
    // session that holds its receiver, any other into every attached
    // session; true when it left through at least one.
    bool SendCommand(klhelper::BCommand& command);

    std::wstring FormatMessageHeader(const std::wstring& senderName,
                                     const klshared::ChatRecipients& recipients) const;
    // The participants that may be addressed, manager by manager in list
    // order (one known to two managers is listed twice).
    std::vector<klhelper::CParticipant> GetChatPartners() const;
    // The unknown-partner text for a participant no manager knows.
    std::wstring GetParticipantDisplayName(const klhelper::ParticipantIdentifier& participant,
                                           std::uint32_t flags) const;
    std::shared_ptr<klshared::CParticipantManager> FindParticipantManager(
        const klhelper::ParticipantIdentifier& participant) const;
    // Without a participant manager of the first session: true.
    bool IsRestrictedToOrganizers() const;
    std::shared_ptr<CServerClientBaseGUI> FindSession(std::uint32_t sessionID) const;

protected:
    void OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    void OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& session) override;

private:
    using ManagerSet = std::set<std::weak_ptr<klshared::CParticipantManager>,
                                std::owner_less<std::weak_ptr<klshared::CParticipantManager>>>;
    std::vector<std::shared_ptr<klshared::CParticipantManager>> LiveManagers() const;
    // Sends through the session's channel, marking the session as one in
    // which the chat was used; false without a channel or when it refused.
    static bool SendIntoSession(CServerClientBaseGUI& session, klhelper::BCommand& command);

    mutable std::mutex m_managersMutex;
    ManagerSet m_managers;
};

}  // namespace klgui
