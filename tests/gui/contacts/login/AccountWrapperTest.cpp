// The account's wrapper for the interface: the mirrored state and
// visibility with their observers, and the operations it forwards.
#include "gui/contacts/login/AccountWrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/client/login/PasswordCache.h"
#include "gui/contacts/login/AccountLoginKeyWrapper.h"
#include "tests/support/gui/FakeAccount.h"

namespace klaccountwrappertest
{

namespace Account = klguibackend::Account;
using Property = AccountWrapper::Property;

TEST(AccountWrapperTest, ItStartsWithTheAccountsStateTellingNobodyAndFollowsItsSignals)
{
    EXPECT_EQ(AccountWrapper::CreateWithAccount(nullptr), nullptr);

    const auto account = std::make_shared<kltest::FakeAccount>();
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    account->SetVisibilityNow(Account::Invisible);
    const auto wrapper = AccountWrapper::CreateWithAccount(account);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetAccount(), account);
    EXPECT_EQ(wrapper->GetAccountLoginState(), Account::LoggedIn);
    EXPECT_EQ(wrapper->GetAccountVisibility(), Account::Invisible);
    EXPECT_TRUE(wrapper->IsAccountLoggedIn());
    EXPECT_FALSE(wrapper->IsLoggingIn());
    EXPECT_EQ(wrapper->GetLoginName(), L"anna@loopback.test");

    std::vector<std::string> told;
    const auto record = [&told, &wrapper](Property property, const char* name)
    { return wrapper->ConnectChanged(property, [&told, name] { told.push_back(name); }); };
    const boost::signals2::scoped_connection state = record(Property::AccountLoginState, "state");
    const boost::signals2::scoped_connection loggedIn =
        record(Property::AccountLoggedIn, "logged in");
    const boost::signals2::scoped_connection visibility =
        record(Property::AccountVisibility, "visibility");
    EXPECT_TRUE(told.empty()) << "nobody hears the values read at the start";

    account->SetLoginState(Account::LoggedOut);
    EXPECT_EQ(wrapper->GetAccountLoginState(), Account::LoggedOut);
    EXPECT_FALSE(wrapper->IsAccountLoggedIn());
    EXPECT_EQ(wrapper->GetLoginName(), L"");
    EXPECT_EQ(told, (std::vector<std::string>{"state", "logged in"}));
    told.clear();
    account->SetVisibilityNow(Account::Visible);
    EXPECT_EQ(wrapper->GetAccountVisibility(), Account::Visible);
    EXPECT_EQ(told, std::vector<std::string>{"visibility"});
}

TEST(AccountWrapperTest, AFailedAutomaticSignInForgetsTheRememberedPartnerPasswords)
{
    for (const bool fails : {true, false})
    {
        SCOPED_TRACE(fails ? "failed" : "succeeded");
        const auto record = std::make_shared<klgui::PasswordDialogStatus>();
        record->password = L"partner-pass";
        klgui::PasswordCache::Store(L"123456789", record);

        const auto account = std::make_shared<kltest::FakeAccount>();
        const auto wrapper = AccountWrapper::CreateWithAccount(account);
        wrapper->TryAutoLogin();
        ASSERT_EQ(account->calls, std::vector<std::string>{"TryAutoLogin"});
        const auto callback = account->lastLoginCallback;
        if (fails)
        {
            callback->onError(klguibackend::ErrorCode(3, klguibackend::ErrorCode::CategoryServer));
        }
        else if (callback->onResult)
        {
            callback->onResult(std::make_shared<Account::LoginResult>());
        }
        EXPECT_EQ(klgui::PasswordCache::Find(L"123456789") == nullptr, fails);
        klgui::PasswordCache::Clear();
    }
}

TEST(AccountWrapperTest, TheOperationsActOnlyWhereTheyCan)
{
    const auto account = std::make_shared<kltest::FakeAccount>();
    const auto wrapper = AccountWrapper::CreateWithAccount(account);

    // Not signed in: no sign-out. No key: no secret to delete.
    wrapper->EndCurrentSession();
    wrapper->DeleteLoginSecret(nullptr);
    wrapper->DeleteLoginSecret(std::make_shared<AccountLoginKeyWrapper>());
    wrapper->DeleteLoginSecret(
        std::make_shared<AccountLoginKeyWrapper>(std::shared_ptr<Account::ILoginKey>()));
    EXPECT_TRUE(account->calls.empty());

    const auto key = Account::CreateLoginKey(true);
    wrapper->DeleteLoginSecret(std::make_shared<AccountLoginKeyWrapper>(key));
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    wrapper->EndCurrentSessionAndDeleteToken(true);
    wrapper->ChangeAccountVisibility(Account::Invisible);
    wrapper->SaveForOneTimeAutologin();
    EXPECT_EQ(account->calls,
              (std::vector<std::string>{"DeleteLoginSecret", "Logout", "SetVisibility",
                                        "SaveForOneTimeAutologin"}));
    EXPECT_EQ(account->requestedVisibility, Account::Invisible);
}

}  // namespace klaccountwrappertest
