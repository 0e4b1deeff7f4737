#include "gui/widgets/sessionlist/entries/SessionListParticipantEntryBase.h"

#include <optional>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "gui/widgets/sessionlist/entries/SessionListServices.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

SessionListParticipantEntryBase::SessionListParticipantEntryBase(
    std::weak_ptr<CServerClientBaseGUI> session)
    : m_session(std::move(session))
{
}

SessionListParticipantEntryBase::~SessionListParticipantEntryBase() = default;

std::shared_ptr<klshared::CParticipantManager>
SessionListParticipantEntryBase::GetParticipantManager() const
{
    const auto session = LockSession();
    return session ? session->GetParticipantManager() : nullptr;
}

std::wstring SessionListParticipantEntryBase::UnknownPartnerName()
{
    return TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
}

std::wstring SessionListParticipantEntryBase::GetParticipantName(std::uint32_t nameOptions) const
{
    const auto session = LockSession();
    return session ? session->GetParticipantName(GetParticipantIdentifier(), nameOptions)
                   : UnknownPartnerName();
}

klhelper::CParticipant SessionListParticipantEntryBase::GetParticipant() const
{
    const klhelper::ParticipantIdentifier identifier = GetParticipantIdentifier();
    const auto manager = GetParticipantManager();
    if (!manager || identifier == klhelper::InvalidParticipantIdentifier)
    {
        return klhelper::CParticipant(klhelper::InvalidParticipantIdentifier);
    }
    return manager->GetParticipant(identifier);
}

void SessionListParticipantEntryBase::SetSession(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    m_session = session;
}

std::weak_ptr<CServerClientBaseGUI> SessionListParticipantEntryBase::GetSession() const
{
    return m_session;
}

std::uint32_t SessionListParticipantEntryBase::GetAccountID() const
{
    const klhelper::CParticipant participant = GetParticipant();
    return participant.IsValid() ? participant.GetAccountID().value_or(0) : 0;
}

bool SessionListParticipantEntryBase::CanAddToContacts() const
{
    const SessionListServices services = GetSessionListServices();
    if (!services.contactListExists || !services.contactListExists() ||
        GetEntryKind() == kKindMyself)
    {
        return false;
    }
    const std::uint32_t accountID = GetAccountID();
    if (accountID == 0 || !services.contactListSignedIn || !services.contactListSignedIn())
    {
        return false;
    }
    if (!services.isContact || services.isContact(accountID))
    {
        return false;
    }
    return services.firstUnsharedSyncGroup && services.firstUnsharedSyncGroup().has_value();
}

void SessionListParticipantEntryBase::AddToContacts()
{
    if (!CanAddToContacts())
    {
        return;
    }
    const SessionListServices services = GetSessionListServices();
    // Asked once more: the tree may have changed since the menu was built.
    const std::uint32_t accountID = GetAccountID();
    if (services.isContact(accountID))
    {
        return;
    }
    const std::optional<std::uint32_t> group = services.firstUnsharedSyncGroup();
    if (group && services.requestAddContact)
    {
        services.requestAddContact(accountID, *group);
    }
}

}  // namespace klgui
