#include "gui/edition/BuddyListInterface.h"

#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/tree/CBListRoot.h"

using klgui::CBListRoot;

void BuddyListInterface::UpdateExpandedGroupsOnMaster() const
{
    if (const auto root = CBListRoot::GetInstance(); root && klgui::IsBuddyListLoggedIn())
    {
        root->UpdateExpandedGroups();
    }
}

std::uint32_t BuddyListInterface::LoggedInAccountId() const
{
    const auto root = CBListRoot::GetInstance();
    return root ? root->GetAccountID() : 0;
}

std::optional<std::string> BuddyListInterface::LoggedInAccountPictureURL() const
{
    const auto root = CBListRoot::GetInstance();
    return root ? std::optional<std::string>(root->GetPictureBaseURL()) : std::nullopt;
}

std::optional<std::wstring> BuddyListInterface::LoggedInEmail() const
{
    const auto root = CBListRoot::GetInstance();
    return root ? std::optional<std::wstring>(root->GetAccountProperties().eMail) : std::nullopt;
}

bool BuddyListInterface::IsLoggedIn() const
{
    return CBListRoot::GetInstance() && klgui::IsBuddyListLoggedIn();
}

bool BuddyListInterface::IsUpgrading() const
{
    const auto root = CBListRoot::GetInstance();
    return root && root->IsUpgrading();
}
