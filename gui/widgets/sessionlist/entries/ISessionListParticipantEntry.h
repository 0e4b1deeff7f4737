#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/identity/ParticipantIdentifier.h"
#include "participants/CParticipant.h"

namespace klgui
{

class CServerClientBaseGUI;

// One row of the participant list: the questions the row asks (name,
// visibility, chat and remote-control state, rights, which menu items to
// offer) and the actions it carries out. Every entry holds its session
// weakly; once the session is gone a query answers its neutral value
// (false, 0, 2 for the state queries, an empty edit name; the name is the
// unknown-partner text) and an action does nothing.
//
// Threads: the main thread.
class ISessionListParticipantEntry
{
public:
    // GetChatState and GetRemoteControlState.
    static constexpr int kStatePossible = 0;
    static constexpr int kStateNotAllowed = 1;
    static constexpr int kStateNotApplicable = 2;

    // HasLocalAuthority's kinds.
    static constexpr int kAuthorityPresenter = 0;
    static constexpr int kAuthorityOrganizer = 1;
    static constexpr int kAuthorityOrganizerToo = 2;
    static constexpr int kAuthorityAny = 3;
    static constexpr int kAuthorityPresenterAndOrganizer = 4;

    // CanAssignRole's roles.
    static constexpr int kRolePresenter = 1;
    static constexpr int kRoleOrganizer = 4;

    // GetEntryKind.
    static constexpr int kKindMeetingParticipant = 0;
    static constexpr int kKindMyself = 1;
    static constexpr int kKindPartner = 2;

    virtual ~ISessionListParticipantEntry() = default;

    virtual klhelper::ParticipantIdentifier GetParticipantIdentifier() const = 0;
    // The stream the participant registered for the stream type that the
    // kind maps to; 0 when none.
    virtual int GetStreamID(int streamKind) const = 0;
    virtual bool IsVisible() const = 0;
    virtual std::wstring GetName() const = 0;
    // A copy from the session's participant manager; an invalid record when
    // the session or the manager is gone.
    virtual klhelper::CParticipant GetParticipant() const = 0;
    // 0 a chat with the participant is possible, 1 not allowed, 2 not
    // applicable.
    virtual int GetChatState(int kind) const = 0;
    virtual bool HasLocalAuthority(int kind) const = 0;
    // 0 the participant may control (the item shows its mark), 1 it may
    // not, 2 not applicable (the item is hidden).
    virtual int GetRemoteControlState() const = 0;
    // Whether the participant holds all `bits` of the right subject.
    virtual bool HasRights(int subject, int bits) const = 0;
    virtual bool CanRemove() const = 0;
    virtual bool CanChangeDirection() const = 0;
    virtual bool CanInvite() const = 0;
    virtual bool CanSetEverybodyVisible() const = 0;
    virtual void SetRights(int subject, int bits, bool grant) = 0;
    virtual void NominateOrganizer() = 0;
    // Presenter nomination, presenter hand-over or, for the partner of a
    // two-party session, a change of direction.
    virtual void ChangePresenter() = 0;
    // Closes the connection or removes the participant.
    virtual void Remove() = 0;
    virtual void SetRemoteControl(bool enable) = 0;
    virtual void OpenChat() = 0;
    virtual void ShowConnectionInfo() = 0;
    virtual bool CanAssignRole(int role) const = 0;
    // Replaces the session, as when a session object is replaced at a
    // presenter hand-over.
    virtual void SetSession(const std::weak_ptr<CServerClientBaseGUI>& session) = 0;
    virtual std::weak_ptr<CServerClientBaseGUI> GetSession() const = 0;
    virtual bool CanRename() const = 0;
    virtual bool CanSeeMeetingPassword() const = 0;
    // The meeting ID and the lock button may be shown.
    virtual bool CanSeeMeetingId() const = 0;
    virtual bool IsMeetingEntry() const = 0;
    virtual bool IsConnectionInfoVisible() const = 0;
    // kKindMeetingParticipant, kKindMyself or kKindPartner.
    virtual int GetEntryKind() const = 0;
    virtual void AddToContacts() = 0;
    virtual bool CanAddToContacts() const = 0;
    // The name put into the rename field.
    virtual std::wstring GetEditName() const = 0;
    virtual void SetEditName(const std::wstring& name) = 0;
    // The participant's account ID; 0 when it has none.
    virtual std::uint32_t GetAccountID() const = 0;
};

}  // namespace klgui
