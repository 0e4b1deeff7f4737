// The token sign-in of the support edition's partner account: when it
// starts, that it reports once, its shutdown, and a real sign-in with a
// token against the loopback servers' account service.
#include "gui/contacts/login/LoginWithTokenWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/login/TwoFactorAuthCallbackWrapper.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/AccountAtLoopbackService.h"
#include "tests/support/gui/FakeAccount.h"

namespace
{
using klguibackend::Account::LoginState;
using Service = kltest::AccountServiceFixture;

std::vector<std::string> Logins(const kltest::FakeAccount& account)
{
    std::vector<std::string> logins;
    std::copy_if(account.calls.begin(), account.calls.end(), std::back_inserter(logins),
                 [](const std::string& call) { return call == "Login"; });
    return logins;
}

TEST(LoginWithTokenWrapperTest, OnlyTheSignedOutStateStartsTheSignInAndOnlyOnce)
{
    const auto account = std::make_shared<kltest::FakeAccount>();
    account->SetLoginState(LoginState::NoNetwork);
    klgui::LoginWithTokenWrapper wrapper(account);
    wrapper.LoginAccountWithId(4711, L"token-text", 9, nullptr);
    EXPECT_TRUE(account->calls.empty()) << "no sign-in without the network";
    for (const LoginState state : {LoginState::WaitingForNetwork, LoginState::LoggingIn,
                                   LoginState::LoggedIn, LoginState::NoNetwork})
    {
        account->SetLoginState(state);
        EXPECT_TRUE(account->calls.empty()) << "state " << state;
    }
    account->SetLoginState(LoginState::LoggedOut);
    ASSERT_EQ(1u, Logins(*account).size());
    // The key is the token's own: detached, for the account ID, with the
    // token and visibility 3, nothing else.
    const auto& key = account->lastKey;
    EXPECT_EQ(4711u, key->GetAccountId());
    EXPECT_TRUE(key->GetAccountName().empty());
    EXPECT_TRUE(key->IsComplete());
    EXPECT_FALSE(key->IsAutoLogin());

    // Refused: the account signs out again, and the wrapper does not repeat
    // the refused token.
    account->SetLoginState(LoginState::LoggingIn);
    account->lastLoginCallback->onError(klguibackend::ErrorCode(3, 2));
    account->SetLoginState(LoginState::LoggedOut);
    EXPECT_EQ(1u, Logins(*account).size());
    EXPECT_TRUE(wrapper.LoginDidFinish());

    // A new call starts again at once.
    wrapper.LoginAccountWithId(4711, L"token-text", 10, nullptr);
    EXPECT_EQ(2u, Logins(*account).size());
}

TEST(LoginWithTokenWrapperTest, TheFirstOutcomeReachesTheCompletionAndNoLaterOne)
{
    const struct
    {
        const char* what;
        bool firstSucceeds;
    } cases[] = {{"success, then failure", true}, {"failure, then success", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto account = std::make_shared<kltest::FakeAccount>();
        klgui::LoginWithTokenWrapper wrapper(account);
        std::vector<bool> outcomes;
        wrapper.LoginAccountWithId(1, L"t", 2, [&](bool success) { outcomes.push_back(success); });
        const auto callback = account->lastLoginCallback;
        ASSERT_NE(nullptr, callback);
        EXPECT_FALSE(wrapper.LoginDidFinish());
        const auto report = [&](bool success)
        {
            if (success)
            {
                callback->onResult(nullptr);
            }
            else
            {
                callback->onError(klguibackend::ErrorCode(7, 1));
            }
        };
        report(c.firstSucceeds);
        report(!c.firstSucceeds);
        EXPECT_EQ(std::vector<bool>{c.firstSucceeds}, outcomes);
        EXPECT_TRUE(wrapper.LoginDidFinish());
    }
}

TEST(LoginWithTokenWrapperTest, ACompletionMayReleaseTheWrapperAndNothingFollowsShutdown)
{
    const auto account = std::make_shared<kltest::FakeAccount>();
    auto wrapper = std::make_unique<klgui::LoginWithTokenWrapper>(account);
    int outcomes = 0;
    wrapper->LoginAccountWithId(1, L"t", 2,
                                [&](bool)
                                {
                                    ++outcomes;
                                    wrapper.reset();
                                });
    account->lastLoginCallback->onResult(nullptr);
    EXPECT_EQ(1, outcomes);
    EXPECT_EQ(nullptr, wrapper);

    // Shut down while waiting for the network: no sign-in starts later, no
    // outcome arrives, and an account that is not signed in is not signed
    // out.
    const auto waiting = std::make_shared<kltest::FakeAccount>();
    waiting->SetLoginState(LoginState::NoNetwork);
    klgui::LoginWithTokenWrapper second(waiting);
    second.LoginAccountWithId(1, L"t", 2, [&](bool) { ++outcomes; });
    second.Shutdown();
    waiting->SetLoginState(LoginState::LoggedOut);
    EXPECT_TRUE(waiting->calls.empty());

    // Shut down while signed in: signed out keeping the token, and the late
    // outcome reaches nobody.
    const auto signedIn = std::make_shared<kltest::FakeAccount>();
    klgui::LoginWithTokenWrapper third(signedIn);
    third.LoginAccountWithId(1, L"t", 2, [&](bool) { ++outcomes; });
    const auto callback = signedIn->lastLoginCallback;
    signedIn->SetLoginState(LoginState::LoggedIn, 1);
    third.Shutdown();
    EXPECT_EQ((std::vector<std::string>{"Login", "Logout"}), signedIn->calls);
    callback->onResult(nullptr);
    EXPECT_EQ(1, outcomes);
}

TEST(LoginWithTokenWrapperTest, TheTwoFactorWrapperCallsOnlyWhatItHolds)
{
    klgui::TwoFactorAuthCallbackWrapper empty;
    empty.InvokeCallbackWithResult(123456, false);
    EXPECT_FALSE(empty.GetCallback());

    std::vector<std::pair<int, bool>> calls;
    klgui::TwoFactorAuthCallbackWrapper wrapper([&](int result, bool abort)
                                                { calls.emplace_back(result, abort); });
    wrapper.InvokeCallbackWithResult(123456, false);
    wrapper.InvokeCallbackWithResult(0, true);
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{123456, false}, {0, true}}), calls);

    // No window asks for the code: the continuation hears the cancel at
    // once, so that the sign-in ends instead of waiting for ever.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    klgui::TwoFactorAuthDialogOSX::ShowDialog(wrapper);
    EXPECT_TRUE(log.Contains("TwoFactorAuthDialogOSX::ShowDialog called from within PH or PM"));
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{123456, false}, {0, true}, {0, true}}), calls);
}

// The real account over the loopback account service: the partner account's
// token is made in a session of its own, which then ends; the support
// edition's sign-in then proves the token alone.
class TokenSignInAgainstTheServiceTest : public ::testing::Test
{
protected:
    static constexpr std::uint32_t kMachineId = 1000078;
    static constexpr std::uint32_t kPartnerId = 4100007;

    TokenSignInAgainstTheServiceTest() { m_at.CreateAccount(); }

    void Drain() { m_at.Drain(); }

    // The partner's own session makes the token and ends keeping it.
    klguibackend::Account::LoginToken MakePartnerToken()
    {
        m_at.SignIn(L"partner", L"partner-pw");
        EXPECT_TRUE(m_account->IsLoggedIn());
        std::optional<klguibackend::Account::LoginToken> made;
        auto callback = std::make_shared<
            klguibackend::ResultAndErrorCallback<klguibackend::Account::LoginToken>>();
        callback->onResult = [&made](const klguibackend::Account::LoginToken& token)
        { made = token; };
        m_account->CreateLoginToken(callback);
        Drain();
        m_account->Logout(
            false, std::make_shared<klguibackend::ResultAndErrorCallback<klguibackend::Success>>());
        Drain();
        EXPECT_EQ(LoginState::LoggedOut, m_account->GetLoginState());
        return made.value_or(klguibackend::Account::LoginToken());
    }

    int ServiceSaid(const std::string& prefix) const
    {
        const auto& lines = m_service.Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& line)
                                              { return line.rfind(prefix, 0) == 0; }));
    }

    kltest::AccountAtLoopbackService m_at{kltest::AccountAtLoopbackService::AccountAlone(
        kMachineId,
        {*Service::ParseAccount("partner:partner-pw:id=" + std::to_string(kPartnerId))})};
    kltest::AccountServiceAnswers& m_service = m_at.Service();
    const std::shared_ptr<kltest::TestUserSettings>& m_settings = m_at.Settings();
    const std::shared_ptr<klguibackend::Detail::Account>& m_account = m_at.GetAccount();
};

TEST_F(TokenSignInAgainstTheServiceTest, TheTokenAloneSignsThePartnerAccountIn)
{
    const klguibackend::Account::LoginToken token = MakePartnerToken();
    ASSERT_NE(0u, token.tokenId);
    const std::wstring storedToken =
        m_settings->GetString(klshared::UserSettingsKeys::BuddyLoginTokenAES);

    klgui::LoginWithTokenWrapper wrapper(m_account);
    std::vector<bool> outcomes;
    wrapper.LoginAccountWithId(kPartnerId, token.token, token.tokenId,
                               [&](bool success) { outcomes.push_back(success); });
    Drain();
    EXPECT_EQ(std::vector<bool>{true}, outcomes);
    EXPECT_TRUE(m_account->IsLoggedIn());
    EXPECT_EQ(static_cast<std::int32_t>(kPartnerId), m_account->GetAccountId());
    EXPECT_EQ(1, ServiceSaid("account signed-in partner " + std::to_string(kPartnerId) + " token"));
    EXPECT_EQ(4, m_service.GetService().GetVisibility(L"partner").value_or(0))
        << "visibility 3 travels as 4";
    // The user's own stored login data are not the partner's.
    EXPECT_EQ(storedToken, m_settings->GetString(klshared::UserSettingsKeys::BuddyLoginTokenAES));

    // The owner's shutdown signs the partner out, keeping the token.
    wrapper.Shutdown();
    Drain();
    EXPECT_FALSE(m_service.GetService().IsSignedIn(L"partner"));
    EXPECT_EQ(1u, m_service.GetService().CountTokens(L"partner"));
}

TEST_F(TokenSignInAgainstTheServiceTest, AWrongTokenFailsOnceAndIsNotTriedAgain)
{
    const klguibackend::Account::LoginToken token = MakePartnerToken();
    const int refusedBefore = ServiceSaid("account refused");
    const struct
    {
        const char* what;
        std::wstring text;
        std::uint32_t tokenId;
    } cases[] = {
        {"unknown token ID", token.token, token.tokenId + 100},
        {"wrong token text", L"not-the-token", token.tokenId},
    };
    int refusals = refusedBefore;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        klgui::LoginWithTokenWrapper wrapper(m_account);
        std::vector<bool> outcomes;
        wrapper.LoginAccountWithId(kPartnerId, c.text, c.tokenId,
                                   [&](bool success) { outcomes.push_back(success); });
        Drain();
        EXPECT_EQ(std::vector<bool>{false}, outcomes);
        EXPECT_EQ(LoginState::LoggedOut, m_account->GetLoginState());
        EXPECT_EQ(
            0, ServiceSaid("account signed-in partner " + std::to_string(kPartnerId) + " token"));
        EXPECT_EQ(refusals + 1, ServiceSaid("account refused")) << "tried once only";
        refusals = ServiceSaid("account refused");
        wrapper.Shutdown();
    }
}

}  // namespace
