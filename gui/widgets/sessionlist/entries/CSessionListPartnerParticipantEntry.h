#pragma once

#include <cstdint>
#include <memory>

#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/widgets/sessionlist/entries/CSessionListMeetingParticipantEntry.h"

namespace klgui
{

// The row of another participant of a meeting: what the local participant
// may do with that participant — hand the presenter role over (or ask the
// participant to take it), make it organizer, let it control the local
// computer or stop it, chat with it privately, rename and remove it, grant
// and withdraw its rights. A participant whose client is too old for the
// hand-over, the organizer role or remote control gets a box that says so
// and nothing is sent. A hand-over shows a waiting box until the answer
// closes it (the list's NotifyEntries) or the person does; the entry's end
// closes its boxes.
//
// Threads: the main thread.
class CSessionListPartnerParticipantEntry : public CSessionListMeetingParticipantEntry,
                                            public CKLMessageBoxHandlerGUI
{
public:
    // The right subject whose entry says whom a participant lets control
    // its computer and who may chat.
    static constexpr std::uint32_t kSubjectRemoteControl = 5;
    static constexpr std::uint32_t kRightRemoteControl = 4;
    static constexpr std::uint32_t kRightChat = 2;
    // Access-control request item of a presenter hand-over.
    static constexpr std::uint32_t kRequestPresenterHandover = 7;
    // Commands to the participants.
    static constexpr std::uint8_t kHandoverType = 18;
    static constexpr std::uint8_t kTakeOverType = 22;

    CSessionListPartnerParticipantEntry(std::weak_ptr<CServerClientBaseGUI> session,
                                        const klhelper::ParticipantIdentifier& participant,
                                        const klhelper::ParticipantIdentifier& myself);
    ~CSessionListPartnerParticipantEntry() override;

    bool IsVisible() const override;
    int GetChatState(int kind) const override;
    bool HasLocalAuthority(int kind) const override;
    int GetRemoteControlState() const override;
    bool CanInvite() const override;
    bool CanSetEverybodyVisible() const override;
    void NominateOrganizer() override;
    // The presenter hand-over.
    void ChangePresenter() override;
    void SetRemoteControl(bool enable) override;
    void OpenChat() override;
    bool CanAssignRole(int role) const override;
    bool CanRename() const override;

private:
    bool CheckVersionForPresenterHandover() const;
    bool CheckVersionForOrganizer() const;
    bool CheckVersionForRemoteControl() const;
    // The participant runs a current client; else the box with the text.
    bool CheckVersion(const wchar_t* oldVersionTextId) const;
    void RequestPresenterHandover(const std::shared_ptr<CServerClientBaseGUI>& session);
    void ShowHandoverWaitBox(std::uint32_t socketID);
    void SendRemoteControlChange(bool enable);

    const klhelper::ParticipantIdentifier m_myParticipantId;
};

}  // namespace klgui
