#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/sessionlist/entries/ISessionListParticipantEntry.h"

namespace kltest
{

// A participant-list entry whose answers a test sets and whose actions it
// records, one line each ("SetRights(8,2,1)", "Remove", …). Main thread.
class FakeSessionListParticipantEntry : public klgui::ISessionListParticipantEntry
{
public:
    klhelper::ParticipantIdentifier identifier{7, 1};
    std::wstring name = L"Bob";
    std::wstring editName = L"Bob";
    bool visible = true;
    int chatState = kStatePossible;
    int remoteControlState = kStatePossible;
    // HasLocalAuthority's answer by kind.
    std::set<int> authorities;
    // HasRights's answer: the (subject, bits) pairs held.
    std::set<std::pair<int, int>> rights;
    bool canRemove = true;
    bool canChangeDirection = false;
    bool canInvite = false;
    bool canRename = false;
    bool connectionInfoVisible = true;
    bool canAddToContacts = false;
    // CanAssignRole's answer by role.
    std::set<int> assignableRoles;
    int entryKind = kKindPartner;
    std::uint32_t accountID = 0;
    std::weak_ptr<klgui::CServerClientBaseGUI> session;
    std::vector<std::string> calls;

    klhelper::ParticipantIdentifier GetParticipantIdentifier() const override { return identifier; }
    int GetStreamID(int) const override { return 0; }
    bool IsVisible() const override { return visible; }
    std::wstring GetName() const override { return name; }
    klhelper::CParticipant GetParticipant() const override
    {
        return klhelper::CParticipant(identifier);
    }
    int GetChatState(int) const override { return chatState; }
    bool HasLocalAuthority(int kind) const override { return authorities.count(kind) != 0; }
    int GetRemoteControlState() const override { return remoteControlState; }
    bool HasRights(int subject, int bits) const override
    {
        return rights.count({subject, bits}) != 0;
    }
    bool CanRemove() const override { return canRemove; }
    bool CanChangeDirection() const override { return canChangeDirection; }
    bool CanInvite() const override { return canInvite; }
    bool CanSetEverybodyVisible() const override { return false; }
    void SetRights(int subject, int bits, bool grant) override
    {
        calls.push_back("SetRights(" + std::to_string(subject) + "," + std::to_string(bits) + "," +
                        (grant ? "1" : "0") + ")");
    }
    void NominateOrganizer() override { calls.push_back("NominateOrganizer"); }
    void ChangePresenter() override { calls.push_back("ChangePresenter"); }
    void Remove() override { calls.push_back("Remove"); }
    void SetRemoteControl(bool enable) override
    {
        calls.push_back(std::string("SetRemoteControl(") + (enable ? "1" : "0") + ")");
    }
    void OpenChat() override { calls.push_back("OpenChat"); }
    void ShowConnectionInfo() override { calls.push_back("ShowConnectionInfo"); }
    bool CanAssignRole(int role) const override { return assignableRoles.count(role) != 0; }
    void SetSession(const std::weak_ptr<klgui::CServerClientBaseGUI>& newSession) override
    {
        session = newSession;
    }
    std::weak_ptr<klgui::CServerClientBaseGUI> GetSession() const override { return session; }
    bool CanRename() const override { return canRename; }
    bool CanSeeMeetingPassword() const override { return false; }
    bool CanSeeMeetingId() const override { return false; }
    bool IsMeetingEntry() const override { return entryKind != kKindPartner; }
    bool IsConnectionInfoVisible() const override { return connectionInfoVisible; }
    int GetEntryKind() const override { return entryKind; }
    void AddToContacts() override { calls.push_back("AddToContacts"); }
    bool CanAddToContacts() const override { return canAddToContacts; }
    std::wstring GetEditName() const override { return editName; }
    void SetEditName(const std::wstring& newName) override
    {
        calls.push_back("SetEditName");
        editName = newName;
    }
    std::uint32_t GetAccountID() const override { return accountID; }
};

}  // namespace kltest
