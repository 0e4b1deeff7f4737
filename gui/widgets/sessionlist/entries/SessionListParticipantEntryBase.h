#pragma once

#include <cstdint>
#include <memory>

#include "gui/widgets/sessionlist/entries/ISessionListParticipantEntry.h"
#include "platform/application/windows/ReleaseOutsidePrinting.h"

namespace klshared
{
class CParticipantManager;
}

namespace klgui
{

// What every participant-list entry shares: the weak session, the
// participant's record and account from the session's participant manager,
// and adding the participant's account to the contact list.
//
// Threads: the main thread.
class SessionListParticipantEntryBase : public ISessionListParticipantEntry
{
public:
    explicit SessionListParticipantEntryBase(std::weak_ptr<CServerClientBaseGUI> session);
    ~SessionListParticipantEntryBase() override;

    klhelper::CParticipant GetParticipant() const override;
    void SetSession(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    std::weak_ptr<CServerClientBaseGUI> GetSession() const override;
    // Sends the contact list's add-contact request for the participant's
    // account into the first synchronised, unshared group; nothing unless
    // CanAddToContacts holds.
    void AddToContacts() override;
    // Signed in, the entry is not the local participant, the participant
    // has an account that is not a contact yet, and the contact tree has a
    // synchronised group that is not shared.
    bool CanAddToContacts() const override;
    std::uint32_t GetAccountID() const override;
    std::uint32_t GetAccountId() const { return GetAccountID(); }

protected:
    // The row's session; its lines look it up while their window prints, and
    // a lookup left holding the session's last reference ends it from the
    // loop, outside the print.
    std::shared_ptr<CServerClientBaseGUI> LockSession() const
    {
        return klplatform::LockOutsidePrinting(m_session);
    }
    // The session's participant manager; empty without session or manager.
    std::shared_ptr<klshared::CParticipantManager> GetParticipantManager() const;
    // The name of a row whose session or manager is gone.
    static std::wstring UnknownPartnerName();
    // The participant's name with the option bits; the unknown-partner
    // name without a session.
    std::wstring GetParticipantName(std::uint32_t nameOptions) const;

private:
    std::weak_ptr<CServerClientBaseGUI> m_session;
};

}  // namespace klgui
