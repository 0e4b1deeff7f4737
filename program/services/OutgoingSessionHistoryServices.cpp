#include "program/services/OutgoingSessionHistoryServices.h"

#include <memory>

#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "program/services/AccountFactory.h"

namespace klgui
{

ClientSessionHistoryServices OutgoingSessionHistoryServices()
{
    ClientSessionHistoryServices services;
    services.sessionEnded =
        [](std::uint32_t partnerID, const std::shared_ptr<klshared::CConnectParam>& param)
    {
        if (const auto history = CConnectionHistoryManager::Peek())
        {
            history->OnSessionEnded(partnerID, param);
        }
    };
    services.hasEntry = [](std::uint32_t partnerID)
    {
        const auto history = CConnectionHistoryManager::Peek();
        return history && history->GetEntry(partnerID).has_value();
    };
    services.connectionAdded = [](std::uint32_t partnerID, std::uint32_t value1, std::uint32_t flag,
                                  std::uint32_t accountID, const std::wstring& name,
                                  const std::wstring& text27, const std::wstring& text28)
    {
        CConnectionHistoryManager::GetInstance()->AddConnection(partnerID, value1, flag, accountID,
                                                                name, text27, text28);
    };
    services.directionChanged = [](std::uint32_t partnerID, bool initiatedHere)
    {
        if (const auto history = CConnectionHistoryManager::Peek())
        {
            history->UpdateEntryState(partnerID, initiatedHere);
        }
    };
    services.partnerCodeKnown = [](std::uint32_t partnerID, bool partnerCode)
    { CConnectionHistoryManager::GetInstance()->SetEntryPartnerCode(partnerID, partnerCode); };
    services.signedInAccount = []() -> std::optional<ClientSessionHistoryServices::Account>
    {
        const auto account = GetProcessAccount();
        if (!account || !account->IsLoggedIn())
        {
            return std::nullopt;
        }
        ClientSessionHistoryServices::Account signedIn;
        signedIn.accountID = static_cast<std::uint32_t>(account->GetAccountId());
        if (const auto backend = std::dynamic_pointer_cast<klguibackend::Detail::Account>(account))
        {
            signedIn.accountValue = backend->GetSessionNumber();
        }
        return signedIn;
    };
    return services;
}

}  // namespace klgui
