#include "gui/widgets/sessionlist/entries/SessionListParticipantEntryBase.h"

#include <utility>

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

klhelper::CParticipant SessionListParticipantEntryBase::GetParticipant() const
{
    const auto identifier = GetParticipantIdentifier();
    const auto manager = GetParticipantManager();
    if (!manager || identifier == klhelper::InvalidParticipantIdentifier)
        return klhelper::CParticipant(klhelper::InvalidParticipantIdentifier);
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
    return GetParticipant().GetAccountID().value_or(0);
}

bool SessionListParticipantEntryBase::CanAddToContacts() const
{
    return false;
}

void SessionListParticipantEntryBase::AddToContacts() {}

}  // namespace klgui
