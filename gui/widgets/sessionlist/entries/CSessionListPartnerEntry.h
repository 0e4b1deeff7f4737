#pragma once

#include <memory>
#include <string>

#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/widgets/sessionlist/entries/SessionListParticipantEntryBase.h"

namespace klgui
{

class IConnectionInfoWindow;

// The row of the other computer in a two-party session that is not a
// meeting (remote control, file transfer ...): its name, whether the
// direction may change and remote control is allowed, and the row's
// actions — change direction, close the connection, allow or forbid remote
// control, open the chat and the connection information. On an incoming
// session whose rules ask for a confirmation, a direction change asks the
// partner and shows a waiting box until the answer closes it (the list's
// NotifyEntries) or the person does; the entry's end closes its boxes.
//
// Threads: the main thread (the rows and their menus).
class CSessionListPartnerEntry : public SessionListParticipantEntryBase,
                                 public CKLMessageBoxHandlerGUI
{
public:
    // Names as the partner's row shows them.
    static constexpr std::uint32_t kNameOptions = 60;
    // Access-control request items.
    static constexpr std::uint32_t kRequestChangeSides = 3;
    static constexpr std::uint32_t kRequestDirectionChange = 10;

    CSessionListPartnerEntry(std::weak_ptr<CServerClientBaseGUI> session,
                             const klhelper::ParticipantIdentifier& participant);
    ~CSessionListPartnerEntry() override;

    klhelper::ParticipantIdentifier GetParticipantIdentifier() const override;
    int GetStreamID(int streamKind) const override;
    bool IsVisible() const override;
    std::wstring GetName() const override;
    int GetChatState(int kind) const override;
    bool HasLocalAuthority(int kind) const override;
    int GetRemoteControlState() const override;
    bool HasRights(int subject, int bits) const override;
    bool CanRemove() const override;
    bool CanChangeDirection() const override;
    bool CanInvite() const override;
    bool CanSetEverybodyVisible() const override;
    void SetRights(int subject, int bits, bool grant) override;
    void NominateOrganizer() override;
    // The change of direction.
    void ChangePresenter() override;
    void Remove() override;
    void SetRemoteControl(bool enable) override;
    void OpenChat() override;
    void ShowConnectionInfo() override;
    bool CanAssignRole(int role) const override;
    bool CanRename() const override;
    bool CanSeeMeetingPassword() const override;
    bool CanSeeMeetingId() const override;
    bool IsMeetingEntry() const override;
    bool IsConnectionInfoVisible() const override;
    int GetEntryKind() const override;
    std::wstring GetEditName() const override;
    void SetEditName(const std::wstring& name) override;

private:
    // The request of an incoming session; whether it went out.
    bool RequestDirectionChange(const std::shared_ptr<CServerClientBaseGUI>& session);
    bool IsPartnerPresenter() const;

    std::shared_ptr<IConnectionInfoWindow> m_connectionInfo;
    const klhelper::ParticipantIdentifier m_participantId;
};

}  // namespace klgui
