#include "gui/contacts/account/BuddyAccountProperties.h"

#include <memory>
#include <tuple>

#include "app/ui/Translation.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace
{
using klbuddytypes::AccountOptions;

constexpr std::uint32_t kMayModifyAccount = 256;

// The values that take part in the comparison: all but the account ID, the
// company name and the old password.
auto Compared(const BuddyAccountValues& v)
{
    return std::tie(v.displayName, v.password, v.eMailAccount, v.sectionHeader, v.accountPictureUrl,
                    v.blackList, v.notifyOnMessage, v.notifyOnPartnerSignIn,
                    v.offlinePartnersInOwnGroup, v.onlyPartnersCanSeeMe, v.loggedIn,
                    v.logSessionToConsole, v.commentAfterSession, v.inCompany, v.companyId,
                    v.canModify, v.infoViewHideAlertSection);
}

std::wstring SectionHeader()
{
    return klui::TLC(L"IDS_OPTIONS_TAB_PARTNERLIST_ACCOUNT_SETTINGS");
}

}  // namespace

BuddyAccountProperties::BuddyAccountProperties()
{
    m_values.sectionHeader = SectionHeader();
}

BuddyAccountProperties::BuddyAccountProperties(const BuddyAccountProperties& other)
    : BuddyAccountProperties()
{
    ApplyValuesFromBuddyAccountProperties(other);
}

bool BuddyAccountProperties::IsEqualToBuddyAccountProperties(
    const BuddyAccountProperties& other) const
{
    return Compared(m_values) == Compared(other.m_values);
}

void BuddyAccountProperties::ApplyValuesFromBuddyAccountProperties(
    const BuddyAccountProperties& other)
{
    m_values = other.m_values;
}

void BuddyAccountProperties::ObserveValueForKeyPath(const std::wstring& keyPath)
{
    if (keyPath == L"BuddyLoginState")
    {
        ReloadProperties();
    }
}

void BuddyAccountProperties::ReloadProperties()
{
    const auto root = klgui::CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    BuddyAccountValues& v = m_values;
    v.loggedIn = klgui::IsBuddyListLoggedIn();
    const klbuddytypes::tAccountProperties properties = root->GetAccountProperties();
    v.inCompany = properties.companyID != 0;
    v.canModify = root->HasCompanyRight(kMayModifyAccount);
    if (v.loggedIn)
    {
        v.accountId = properties.accountID;
        v.companyId = properties.companyID;
        // The account properties carry no company name, and no password:
        // the account keeps that.
        v.companyName.clear();
        v.displayName = properties.displayName;
        v.eMailAccount = properties.eMail;
        v.oldPassword.clear();
        v.sectionHeader = SectionHeader();
        v.accountPictureUrl = klhelper::Utf8ToWString(properties.pictureBaseURL);
        v.password = klgui::PasswordObfuscator(v.oldPassword);
        AccountOptions& options = *properties.options;
        v.onlyPartnersCanSeeMe = options.OnlyPartnersCanSeeMe();
        v.offlinePartnersInOwnGroup = options.OfflinePartnersInOwnGroup();
        v.notifyOnMessage = options.NotifyOnMessage();
        v.notifyOnPartnerSignIn = options.NotifyOnPartnerSignIn();
        v.logSessionToConsole = options.LogSessionToConsole();
        v.commentAfterSession = options.CommentAfterSession();
        v.infoViewHideAlertSection = options.InfoViewHideAlertSection();
        v.blackList = properties.blackList;
    }
    if (!properties.loginName.empty())
    {
        v.sectionHeader =
            !v.companyName.empty()
                ? klui::StringWithFormatId(L"IDS_SETTING_FOR_COMPANYACCOUNT",
                                           {properties.loginName, v.companyName})
                : klui::StringWithFormatId(L"IDS_SETTING_FOR_ACCOUNT", {properties.loginName});
    }
}

void BuddyAccountProperties::PushProperties()
{
    const auto root = klgui::CBListRoot::GetInstance();
    if (!root || !klgui::IsBuddyListLoggedIn() || !m_hooks.hasContactListWindow ||
        !m_hooks.hasContactListWindow())
    {
        return;
    }
    const BuddyAccountValues& v = m_values;
    klbuddytypes::tAccountProperties properties = root->GetAccountProperties();
    properties.displayName = v.displayName;
    properties.eMail = v.eMailAccount;
    properties.pictureBaseURL = klhelper::WStringToUtf8(v.accountPictureUrl);
    // The edited bits go into an options object of their own, marked changed
    // only when they differ: the root's object (which every copy of its
    // properties shares) keeps the stored bits until the server accepted the
    // change, and unchanged bits are not sent again.
    const std::uint32_t storedBits = properties.options ? properties.options->GetOptions(false) : 0;
    const auto edited = std::make_shared<AccountOptions>();
    edited->SetOptions(storedBits, false);
    AccountOptions& options = *edited;
    SetOption(AccountOptions::kOnlyPartnersCanSeeMe, options, v.onlyPartnersCanSeeMe);
    SetOption(AccountOptions::kInfoViewHideAlertSection, options, v.infoViewHideAlertSection);
    SetOption(AccountOptions::kOfflinePartnersInOwnGroup, options, !v.offlinePartnersInOwnGroup);
    SetOption(AccountOptions::kNotifyOnMessage, options, !v.notifyOnMessage);
    SetOption(AccountOptions::kNotifyOnPartnerSignIn, options, !v.notifyOnPartnerSignIn);
    SetOption(AccountOptions::kLogSessionToConsole, options, v.logSessionToConsole);
    SetOption(AccountOptions::kCommentAfterSession, options, !v.commentAfterSession);
    const std::uint32_t editedBits = options.GetOptions(false);
    options.SetOptions(editedBits, editedBits != storedBits);
    properties.options = edited;
    properties.blackList = v.blackList;
    root->SetAccountProperties(properties, true);

    const std::wstring& newPassword = v.password.GetPrivatePassword();
    if (!newPassword.empty() && newPassword != v.oldPassword && m_hooks.changeAccountPassword)
    {
        m_hooks.changeAccountPassword(newPassword, v.oldPassword);
    }
}

void BuddyAccountProperties::SetOption(std::uint32_t bit, AccountOptions& options, bool value)
{
    if (value)
    {
        options.SetOption(bit);
    }
    else
    {
        options.ClearOption(bit);
    }
}
