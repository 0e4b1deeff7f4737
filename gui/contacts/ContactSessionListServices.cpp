#include "gui/contacts/ContactSessionListServices.h"

#include <optional>

#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListGroup.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace klgui
{

namespace
{

// The smart-access value of a contact added from a session's row.
constexpr std::uint32_t kAddedContactSmartAccess = 6;

}  // namespace

void FillContactSessionListServices(SessionListServices& services)
{
    services.contactListExists = [] { return CBListRoot::GetInstance() != nullptr; };
    services.contactListSignedIn = [] { return IsBuddyListLoggedIn(); };
    services.isContact = [](std::uint32_t accountID)
    {
        const auto root = CBListRoot::GetInstance();
        return root && root->GetBuddy(accountID) != nullptr;
    };
    services.contactPictureBaseURL = [](std::uint32_t accountID) -> std::optional<std::string>
    {
        const auto root = CBListRoot::GetInstance();
        const auto contact = root ? root->GetBuddy(accountID) : nullptr;
        return contact ? std::optional<std::string>(contact->GetPictureBaseURL()) : std::nullopt;
    };
    services.firstUnsharedSyncGroup = []() -> std::optional<std::uint32_t>
    {
        const auto root = CBListRoot::GetInstance();
        const auto group = root ? root->GetFirstUnsharedSyncGroup() : nullptr;
        return group ? std::optional<std::uint32_t>(group->GetID()) : std::nullopt;
    };
    services.requestAddContact = [](std::uint32_t accountID, std::uint32_t groupID)
    {
        klbuddytypes::ContactRecord record;
        record.smartAccess = kAddedContactSmartAccess;
        CBuddyClientSend::RequestAddBuddy(0, L"-", accountID, std::wstring(), std::wstring(),
                                          groupID, record, false);
    };
}

}  // namespace klgui
