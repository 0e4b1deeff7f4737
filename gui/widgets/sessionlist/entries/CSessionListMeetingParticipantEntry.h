#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/sessionlist/entries/SessionListParticipantEntryBase.h"

namespace klgui
{

class IConnectionInfoWindow;
class IKLWidget;

// What every row of a meeting shares: the participant's name, rights,
// removal, rename and connection information from the session's
// participant manager, and the bookkeeping of a presenter nomination (one
// at a time, in the user setting "ParticipantNominatedAsPresenter", until
// the answer or the list's nomination timer clears it). The local
// participant's row and the other participants' rows derive from it.
//
// Threads: the main thread.
class CSessionListMeetingParticipantEntry : public SessionListParticipantEntryBase
{
public:
    // Names as a meeting row shows them, and as the rename field starts.
    static constexpr std::uint32_t kNameOptions = 62;
    static constexpr std::uint32_t kEditNameOptions = 0;

    CSessionListMeetingParticipantEntry(std::weak_ptr<CServerClientBaseGUI> session,
                                        const klhelper::ParticipantIdentifier& participant);
    ~CSessionListMeetingParticipantEntry() override;

    klhelper::ParticipantIdentifier GetParticipantIdentifier() const override;
    int GetStreamID(int streamKind) const override;
    std::wstring GetName() const override;
    bool HasRights(int subject, int bits) const override;
    bool CanRemove() const override;
    bool CanChangeDirection() const override;
    void SetRights(int subject, int bits, bool grant) override;
    void NominateOrganizer() override;
    void Remove() override;
    void SetRemoteControl(bool enable) override;
    void ShowConnectionInfo() override;
    bool CanRename() const override;
    bool CanSeeMeetingPassword() const override;
    bool CanSeeMeetingId() const override;
    bool IsMeetingEntry() const override;
    bool IsConnectionInfoVisible() const override;
    int GetEntryKind() const override;
    std::wstring GetEditName() const override;
    void SetEditName(const std::wstring& name) override;

protected:
    bool IsParticipantKnown() const;
    // The session's manager when it holds the row's participant.
    std::shared_ptr<klshared::CParticipantManager> KnownManager() const;
    // Records the nominee unless a nomination is pending, and arms the
    // list's nomination timer; false (logged) when one is pending or the
    // session is gone.
    bool CheckAndSetAsPresenterNominatedId(const klhelper::ParticipantIdentifier& nominee);
    // Marks the row's participant to start presenting at once when the
    // local participant's settings ask for it.
    void ApplyPresentationAutostart();
    // The session's widget of the type, made when missing, shown and its
    // input focused; empty when it cannot be made.
    std::shared_ptr<IKLWidget> GetOrCreateWidget(WidgetType type);

private:
    std::shared_ptr<IConnectionInfoWindow> m_connectionInfo;
    const klhelper::ParticipantIdentifier m_participantId;
};

// The row of the local participant of a meeting: renaming oneself (kept
// for later meetings), the meeting controls the local participant may use
// (invite, everybody visible, meeting ID, lock and password), and asking to
// present.
//
// Threads: the main thread.
class CSessionListMyselfParticipantEntry : public CSessionListMeetingParticipantEntry
{
public:
    CSessionListMyselfParticipantEntry(std::weak_ptr<CServerClientBaseGUI> session,
                                       const klhelper::ParticipantIdentifier& myself);

    bool IsVisible() const override;
    int GetChatState(int kind) const override;
    bool HasLocalAuthority(int kind) const override;
    int GetRemoteControlState() const override;
    bool CanInvite() const override;
    bool CanSetEverybodyVisible() const override;
    // Asks to present: a nomination while nobody presents, else a hand-over
    // from the presenter.
    void ChangePresenter() override;
    // An organiser who holds the presenter role while nobody shows a screen
    // yet starts showing its own when the meeting's automatic screen sharing
    // is on; true when it asked to.
    bool StartPresentationOnAutostart();
    void OpenChat() override;
    bool CanAssignRole(int role) const override;
    bool CanRename() const override;
    bool CanSeeMeetingPassword() const override;
    bool CanSeeMeetingId() const override;
    int GetEntryKind() const override;
    void SetEditName(const std::wstring& name) override;
};

}  // namespace klgui
