// The contact-list account over the loopback servers' account service: its
// states as the client goes on- and offline, sign-in with a password and
// then with the token it made, the server ending or renewing the session,
// the password change, sign-out and visibility.
#include "gui/contacts/account/AccountBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/cloudstorage/AccountStorageProviderConnector.h"
#include "gui/contacts/account/AccountCommandHandler.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/account/LoginKey.h"
#include "gui/contacts/account/requests/AccountRequestCommands.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/AccountServiceAnswers.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace klguibackend
{
namespace Detail
{
namespace
{
using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using Service = kltest::AccountServiceFixture;
using State = klguibackend::Account::LoginState;
namespace keys = klshared::UserSettingsKeys;

constexpr std::uint32_t kBackendMachineId = 1000077;
constexpr std::uint32_t kAliceId = 4100001;

// What the contact list heard of the account's sessions.
class RecordingLegacyBuddyList : public ILegacyBuddyList
{
public:
    void OnAccountLoggedIn(const std::shared_ptr<BCommand>&, const std::shared_ptr<Account>&,
                           const std::shared_ptr<AccountSessionData>& session,
                           const std::wstring& password) override
    {
        events.push_back("in " + std::to_string(session->accountId) +
                         (password.empty() ? " without password" : " with password"));
    }
    bool IsAccountUpgradeRunning() const override { return upgrading; }
    void OnBeforeLogout() override { events.push_back("before-logout"); }
    void OnAccountLoggedOut() override { events.push_back("out"); }

    std::vector<std::string> events;
    bool upgrading = false;
};

// What a caller of one operation heard.
struct CallerHeard
{
    int results = 0;
    std::vector<int> errors;
    std::vector<int> categories;
    std::int32_t reminder = -1;
};

// The account with its two dispatchers drained by the test, the settings of
// a home of its own (the client online as machine kBackendMachineId), and
// the service answering its sender.
class AccountBackendTest : public ::testing::Test
{
protected:
    AccountBackendTest()
    {
        m_settings = std::make_shared<kltest::TestUserSettings>();
        EXPECT_TRUE(m_settings->LoadUserSettings());
        klshared::SetUserSettings(m_settings);
        SetOnline(true);
        m_service.SetCommandSink(
            [this](const BCommand& command)
            {
                if (m_handler)
                {
                    m_handler->HandleCommand(std::make_shared<BCommand>(command));
                }
            });
    }
    ~AccountBackendTest() override
    {
        if (m_account)
        {
            m_account->Shutdown();
        }
        m_account.reset();
        Drain();
        m_sender->GetHandler()->Clear();
        klshared::SetUserSettings(nullptr);
    }

    void SetOnline(bool online)
    {
        m_settings->SetProperty(L"Is_Logged_In", klhelper::PropertyValue(online), false,
                                klhelper::ChangedByLogic);
        m_settings->SetProperty(L"ClientIdOfSession",
                                klhelper::PropertyValue(static_cast<int>(kBackendMachineId)), false,
                                klhelper::ChangedByLogic);
    }

    // A new account, as a new start of the program makes it.
    void MakeAccount()
    {
        if (m_account)
        {
            m_account->Shutdown();
        }
        Account::Parts parts;
        parts.callbackDispatcher = m_callbacks;
        parts.workDispatcher = m_work;
        parts.legacyBuddyList =
            m_realList ? m_realList : std::static_pointer_cast<ILegacyBuddyList>(m_list);
        parts.sender = m_sender;
        parts.settings = m_settings;
        parts.makeCommandHandler = [this](const std::shared_ptr<klclientbase::IDispatcher>& d)
        {
            m_handler = std::make_shared<AccountCommandHandler>(d);
            return m_handler;
        };
        parts.upgradesAccounts = [] { return false; };
        parts.announceSignIn = [this] { ++m_announced; };
        m_account = Account::Create(std::move(parts));
        m_account->ConnectLoginStateChanged([this](State state) { m_states.push_back(state); });
        m_account->ConnectVisibilityChanged(
            [this](klguibackend::Account::AccountVisibility visibility)
            { m_visibilities.push_back(visibility); });
    }

    // Runs what the dispatchers hold and what the service answers until all
    // are quiet.
    void Drain()
    {
        for (;;)
        {
            const int ran = m_work->RunAll() + m_callbacks->RunAll() + m_sender->RunPosted();
            if (ran == 0 && m_service.Pump() == 0)
            {
                return;
            }
        }
    }

    klguibackend::Account::LoginCallback LoginCallback(CallerHeard& heard)
    {
        auto callback = std::make_shared<
            ResultAndErrorCallback<std::shared_ptr<klguibackend::Account::LoginResult>>>();
        callback->onResult =
            [&heard](const std::shared_ptr<klguibackend::Account::LoginResult>& result)
        {
            ++heard.results;
            heard.reminder = result->validationReminder;
        };
        callback->onError = [&heard](const ErrorCode& error)
        {
            heard.errors.push_back(error.GetCode());
            heard.categories.push_back(error.GetCategory());
        };
        return callback;
    }
    klguibackend::Account::SuccessCallback SuccessCallback(CallerHeard& heard)
    {
        auto callback = std::make_shared<ResultAndErrorCallback<Success>>();
        callback->onResult = [&heard](const Success&) { ++heard.results; };
        callback->onError = [&heard](const ErrorCode& error)
        {
            heard.errors.push_back(error.GetCode());
            heard.categories.push_back(error.GetCategory());
        };
        return callback;
    }

    // The key the sign-in window makes: bound to the stored login data, with
    // the automatic sign-in set.
    std::shared_ptr<klguibackend::Account::ILoginKey> WindowKey(const std::wstring& name,
                                                                const std::wstring& password)
    {
        auto key = klguibackend::Account::CreateLoginKey(false);
        key->SetAccountName(name);
        key->SetPassword(password);
        key->SetAutoLogin(true);
        key->SetInitialVisibility(klguibackend::Account::Visible);
        key->SetTwoFactorPrompt([](klguibackend::Account::TwoFactorCompletion completion)
                                { completion(0, true); });
        return key;
    }

    void SignInAlice(CallerHeard& heard)
    {
        MakeAccount();
        m_account->Login(WindowKey(L"alice", L"alice-pw"), LoginCallback(heard));
        Drain();
        ASSERT_EQ(m_account->GetLoginState(), State::LoggedIn);
    }

    std::vector<BCommand> SentOfType(std::uint8_t type) const
    {
        std::vector<BCommand> sent;
        for (const auto& request : m_sender->Requests())
        {
            if (request.command.GetCommandType() == type)
            {
                sent.push_back(request.command);
            }
        }
        return sent;
    }
    bool ServiceSaid(const std::string& line) const
    {
        const auto& lines = m_service.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    kltest::SettingsTestHome m_home;
    kltest::ScopedIpcEndpoint m_endpoint{std::make_shared<kltest::RecordingIpcEndpoint>(1, 0)};
    std::shared_ptr<kltest::TestUserSettings> m_settings;
    std::shared_ptr<kltest::ScriptedAccountSender> m_sender =
        std::make_shared<kltest::ScriptedAccountSender>();
    std::shared_ptr<kltest::QueueDispatcher> m_work = std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<kltest::QueueDispatcher> m_callbacks =
        std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<RecordingLegacyBuddyList> m_list = std::make_shared<RecordingLegacyBuddyList>();
    // The contact list the account tells, when a test gives the real root.
    std::shared_ptr<ILegacyBuddyList> m_realList;
    kltest::AccountServiceAnswers m_service{
        *m_sender,
        kBackendMachineId,
        {*Service::ParseAccount("alice:alice-pw:id=" + std::to_string(kAliceId))}};
    std::shared_ptr<AccountCommandHandler> m_handler;
    std::shared_ptr<Account> m_account;
    std::vector<State> m_states;
    std::vector<klguibackend::Account::AccountVisibility> m_visibilities;
    int m_announced = 0;
};

TEST_F(AccountBackendTest, TheStateFollowsTheClientsOnlineStateWithOneSignalPerChange)
{
    SetOnline(false);
    MakeAccount();
    EXPECT_EQ(m_account->GetLoginState(), State::NoNetwork);
    const struct
    {
        const char* what;
        bool online;
        State state;
        std::size_t signals;
    } steps[] = {
        {"online: signed out", true, State::LoggedOut, 1},
        {"the same again: nothing", true, State::LoggedOut, 1},
        {"offline", false, State::NoNetwork, 2},
        {"online again", true, State::LoggedOut, 3},
    };
    for (const auto& step : steps)
    {
        SetOnline(step.online);
        Drain();
        EXPECT_EQ(m_account->GetLoginState(), step.state) << step.what;
        EXPECT_EQ(m_states.size(), step.signals) << step.what;
    }
    // After the shutdown neither the settings nor the slots hear anything.
    m_account->Shutdown();
    SetOnline(false);
    Drain();
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedOut);
    EXPECT_EQ(m_states.size(), 3u);
}

TEST_F(AccountBackendTest, APasswordSignInMakesATokenWithWhichTheNextStartSignsInAlone)
{
    CallerHeard heard;
    SignInAlice(heard);
    EXPECT_EQ(heard.results, 1);
    EXPECT_EQ(heard.reminder, 0);
    EXPECT_EQ(m_account->GetAccountId(), static_cast<std::int32_t>(kAliceId));
    EXPECT_EQ(m_account->GetLoginName(), L"alice");
    EXPECT_EQ(m_states, (std::vector<State>{State::LoggingIn, State::LoggedIn}));
    EXPECT_EQ(m_announced, 1);
    EXPECT_EQ(m_list->events, (std::vector<std::string>{"in 4100001 with password"}));
    // The sender stamps the session on what follows.
    EXPECT_EQ(m_sender->GetAccountId(), kAliceId);
    ASSERT_NE(m_account->GetSessionData(), nullptr);
    EXPECT_NE(m_account->GetSessionData()->encryption, nullptr);

    // The token made after the sign-in has no lifetime, and it replaced the
    // stored password.
    const auto tokens = SentOfType(97);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_FALSE(tokens[0].HasParam(accountrequest::token::kParamHasLifetime));
    EXPECT_FALSE(tokens[0].HasParam(accountrequest::token::kParamLifetime));
    EXPECT_EQ(m_service.GetService().CountTokens(L"alice"), 1u);
    EXPECT_EQ(m_settings->GetString(keys::BuddyLoginPWAES), L"");
    const std::wstring token = m_settings->GetString(keys::BuddyLoginTokenAES);
    EXPECT_EQ(token.size(), 96u);
    EXPECT_TRUE(std::all_of(token.begin(), token.end(),
                            [](wchar_t c) { return c < 128 && std::iswalnum(c) != 0; }));
    EXPECT_EQ(m_settings->GetString(keys::BuddyLoginTokenSecretAES).size(), 16u);
    EXPECT_NE(m_settings->GetInt(keys::BuddyLoginTokenID), 0);

    // The next start: a new account signs in with the stored token alone,
    // and the contact list gets no password.
    m_list->events.clear();
    m_states.clear();
    CallerHeard again;
    MakeAccount();
    m_account->TryAutoLogin(LoginCallback(again), klguibackend::Account::Visible);
    Drain();
    EXPECT_EQ(again.results, 1);
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedIn);
    EXPECT_TRUE(ServiceSaid("account signed-in alice " + std::to_string(kAliceId) + " token"));
    EXPECT_EQ(m_list->events, (std::vector<std::string>{"in 4100001 without password"}));
    EXPECT_EQ(SentOfType(97).size(), 1u) << "a token sign-in makes no new token";

    // A second automatic sign-in while signed in is refused and keeps the key.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    CallerHeard refused;
    m_account->TryAutoLogin(LoginCallback(refused), klguibackend::Account::Visible);
    Drain();
    EXPECT_TRUE(log.Contains("Account::TryAutoLogin: Failed due to wrong account state."));
    EXPECT_EQ(refused.results + static_cast<int>(refused.errors.size()), 0);
}

TEST_F(AccountBackendTest, FailedAndWaitingSignInsReportOnceAndLeaveTheRightState)
{
    MakeAccount();
    // A wrong password: the server's error, back to signed out.
    CallerHeard wrong;
    m_account->Login(WindowKey(L"alice", L"not-alice-pw"), LoginCallback(wrong));
    Drain();
    ASSERT_EQ(wrong.errors.size(), 1u);
    EXPECT_EQ(wrong.categories[0], ErrorCode::CategoryServer);
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedOut);

    // No key: code 4 once, and the callback is dropped, so coming online
    // starts nothing.
    CallerHeard keyless;
    m_account->Login(nullptr, LoginCallback(keyless));
    Drain();
    EXPECT_EQ(keyless.errors, (std::vector<int>{4}));
    EXPECT_EQ(keyless.categories, (std::vector<int>{ErrorCode::CategoryBackend}));

    // Asked while offline: waiting, and the same key signs in once online.
    SetOnline(false);
    Drain();
    CallerHeard waiting;
    m_account->Login(WindowKey(L"alice", L"alice-pw"), LoginCallback(waiting));
    Drain();
    EXPECT_EQ(m_account->GetLoginState(), State::WaitingForNetwork);
    EXPECT_TRUE(m_account->IsLoggingIn());
    SetOnline(true);
    Drain();
    EXPECT_EQ(waiting.results, 1);
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedIn);

    // Losing the network while signed in drops the session.
    SetOnline(false);
    Drain();
    EXPECT_EQ(m_account->GetLoginState(), State::WaitingForNetwork);
    EXPECT_EQ(m_account->GetAccountId(), 0);
    EXPECT_EQ(m_account->GetLoginName(), L"");
    EXPECT_EQ(m_list->events.back(), "out");
}

TEST_F(AccountBackendTest, TheServerEndsTheSessionOnlyWithItsProofAndRenewsItOnRequest)
{
    CallerHeard heard;
    SignInAlice(heard);
    const ByteArrayTuple proof = m_account->GetSessionData()->sessionProof;
    ASSERT_GE(proof.Length(), 16u);
    const auto ended = [this](const ByteArrayTuple& bytes)
    {
        BCommand command(99);
        klhelper::AddParamUInt8(command, BCommand::kParamCommandClass, 3);
        command.AddParam(93, bytes);
        m_handler->HandleCommand(std::make_shared<BCommand>(command));
        Drain();
    };
    // Too short, or another session's: nothing changes.
    ended(ByteArrayTuple::Copy(proof.Data(), 15));
    ByteArrayTuple other = ByteArrayTuple::Copy(proof.Data(), proof.Length());
    other.Data()[3] ^= 0x40;
    ended(other);
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedIn);

    // The server asks for a new session: out keeping the token, and in again
    // with the same key.
    const std::size_t signIns = std::count_if(
        m_service.Lines().begin(), m_service.Lines().end(),
        [](const std::string& line) { return line.rfind("account signed-in alice", 0) == 0; });
    ASSERT_TRUE(m_service.GetService().SendRelogin(L"alice"));
    Drain();
    const auto logouts = SentOfType(5);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].GetParamUChar(accountrequest::logout::kParamKeepToken).second, 1)
        << "the token is kept";
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedIn);
    EXPECT_EQ(std::count_if(m_service.Lines().begin(), m_service.Lines().end(),
                            [](const std::string& line)
                            { return line.rfind("account signed-in alice", 0) == 0; }),
              static_cast<long>(signIns + 1));

    // The proof of the renewed session with bytes after it ends the session
    // and clears the key's secrets.
    const ByteArrayTuple renewed = m_account->GetSessionData()->sessionProof;
    ByteArrayTuple longer = ByteArrayTuple::Allocate(renewed.Length() + 4);
    std::copy(renewed.Data(), renewed.Data() + renewed.Length(), longer.Data());
    ended(longer);
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedOut);
    EXPECT_EQ(m_settings->GetString(keys::BuddyLoginTokenAES), L"");
    EXPECT_TRUE(m_account->IsLoginKeyDetached()) << "no key is held any more";
}

TEST_F(AccountBackendTest, APasswordChangeAsksForTheSaltFirstAndTheNewPasswordSignsIn)
{
    MakeAccount();
    CallerHeard ignored;
    m_account->ChangePassword(L"new-pw", L"alice-pw", SuccessCallback(ignored));
    Drain();
    EXPECT_TRUE(SentOfType(100).empty()) << "not signed in: nothing is sent";
    EXPECT_EQ(ignored.results + static_cast<int>(ignored.errors.size()), 0);

    // A detached key keeps its password, so that the change shows in it.
    auto key = std::make_shared<LoginKey>(true);
    key->SetAccountName(L"alice");
    key->SetPasswordInternal(L"alice-pw");
    key->SetTwoFactorPrompt([](klguibackend::Account::TwoFactorCompletion completion)
                            { completion(0, true); });
    CallerHeard signedIn;
    m_account->Login(key, LoginCallback(signedIn));
    Drain();
    ASSERT_EQ(m_account->GetLoginState(), State::LoggedIn);

    CallerHeard wrongOld;
    m_account->ChangePassword(L"new-pw", L"not-the-old-pw", SuccessCallback(wrongOld));
    Drain();
    ASSERT_EQ(wrongOld.errors.size(), 1u);
    EXPECT_EQ(wrongOld.categories[0], ErrorCode::CategoryServer);
    EXPECT_EQ(key->GetPassword(), L"alice-pw");

    CallerHeard changed;
    m_account->ChangePassword(L"new-pw", L"alice-pw", SuccessCallback(changed));
    Drain();
    EXPECT_EQ(changed.results, 1);
    EXPECT_EQ(key->GetPassword(), L"new-pw");
    const auto requests = m_sender->Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].command.GetCommandType(), 100);
    EXPECT_EQ(requests.back().command.GetCommandType(), 17);
    EXPECT_TRUE(ServiceSaid("account password alice"));

    // Out, and in with the new password.
    CallerHeard out;
    m_account->Logout(false, SuccessCallback(out));
    Drain();
    CallerHeard again;
    m_account->Login(WindowKey(L"alice", L"new-pw"), LoginCallback(again));
    Drain();
    EXPECT_EQ(again.results, 1);
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedIn);
}

TEST_F(AccountBackendTest, SignOutIsAtOnceAndItsAnswerStillReachesTheCaller)
{
    const struct
    {
        const char* what;
        bool deleteToken;
        bool answered;
        std::uint8_t keepToken;
        bool tokenKept;
    } cases[] = {
        {"keeping the token, answered", false, true, 1, true},
        {"deleting the token, answered", true, true, 0, false},
        {"the answer times out", false, false, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CallerHeard heard;
        SignInAlice(heard);
        const std::size_t before = SentOfType(5).size();
        if (!c.answered)
        {
            m_service.GetService().FailNext(5, Service::Fault::Silence);
        }
        CallerHeard out;
        m_account->Logout(c.deleteToken, SuccessCallback(out));
        m_work->RunAll();
        EXPECT_EQ(m_account->GetLoginState(), State::LoggedOut) << "before any answer";
        Drain();
        const auto logouts = SentOfType(5);
        ASSERT_EQ(logouts.size(), before + 1);
        EXPECT_EQ(logouts.back().GetParamUChar(accountrequest::logout::kParamKeepToken).second,
                  c.keepToken);
        EXPECT_EQ(logouts.back().GetParamUInt(accountrequest::logout::kParamMachineId).second,
                  kBackendMachineId);
        EXPECT_EQ(!m_settings->GetString(keys::BuddyLoginTokenAES).empty(), c.tokenKept);
        if (c.answered)
        {
            EXPECT_EQ(out.results, 1);
        }
        else
        {
            EXPECT_EQ(out.results, 0);
            m_sender->Advance(std::chrono::seconds(11));
            Drain();
            EXPECT_EQ(out.errors, (std::vector<int>{2}));
        }
        EXPECT_EQ(m_list->events.back(), "out");
    }

    // While the contact list upgrades the account, nothing is sent.
    CallerHeard heard;
    SignInAlice(heard);
    m_list->upgrading = true;
    const std::size_t before = SentOfType(5).size();
    CallerHeard refused;
    m_account->Logout(false, SuccessCallback(refused));
    Drain();
    EXPECT_EQ(SentOfType(5).size(), before);
    EXPECT_EQ(refused.errors, (std::vector<int>{1}));
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedIn);
}

TEST_F(AccountBackendTest, OneVisibilityRequestAtATimeAndTheSignalOnlyOnAcceptance)
{
    CallerHeard heard;
    SignInAlice(heard);
    EXPECT_EQ(m_account->GetVisibility(), klguibackend::Account::Visible);

    // Two requests at once: the second is refused without a callback.
    CallerHeard first;
    CallerHeard second;
    m_account->SetVisibility(klguibackend::Account::Invisible, SuccessCallback(first));
    m_account->SetVisibility(klguibackend::Account::Visible, SuccessCallback(second));
    m_work->RunAll();
    EXPECT_TRUE(m_visibilities.empty()) << "nothing changes before the answer";
    Drain();
    EXPECT_EQ(first.results, 1);
    EXPECT_EQ(second.results + static_cast<int>(second.errors.size()), 0);
    EXPECT_EQ(m_account->GetVisibility(), klguibackend::Account::Invisible);
    EXPECT_EQ(
        m_visibilities,
        (std::vector<klguibackend::Account::AccountVisibility>{klguibackend::Account::Invisible}));
    EXPECT_EQ(m_service.GetService().GetVisibility(L"alice"), 2);
    EXPECT_EQ(SentOfType(accountrequest::visibility::kType)
                  .back()
                  .GetParamUInt(accountrequest::visibility::kParamOnlineState)
                  .second,
              2u);

    // The same visibility again sends nothing.
    const std::size_t sent = SentOfType(33).size();
    m_account->SetVisibility(klguibackend::Account::Invisible, SuccessCallback(second));
    Drain();
    EXPECT_EQ(SentOfType(33).size(), sent);

    // Server code 9: the error, and a renewed session.
    m_service.GetService().FailNext(33, Service::Fault::Error, Service::kErrorNoSession);
    CallerHeard renewed;
    m_account->SetVisibility(klguibackend::Account::Visible, SuccessCallback(renewed));
    Drain();
    EXPECT_EQ(renewed.errors.size(), 1u);
    EXPECT_EQ(SentOfType(5).size(), 1u) << "the renewal signs out first";
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedIn);

    // A request the sender refuses clears the mark: the next one goes out.
    m_sender->SetLinkGone(true);
    CallerHeard refused;
    m_account->SetVisibility(klguibackend::Account::Visible, SuccessCallback(refused));
    Drain();
    EXPECT_EQ(refused.errors, (std::vector<int>{6}));
    m_sender->SetLinkGone(false);
    CallerHeard accepted;
    m_account->SetVisibility(klguibackend::Account::Visible, SuccessCallback(accepted));
    Drain();
    EXPECT_EQ(accepted.results, 1);
}

TEST_F(AccountBackendTest, ATokenOnRequestHasItsLifetimeAndNeedsASession)
{
    MakeAccount();
    CallerHeard before;
    auto callback = std::make_shared<ResultAndErrorCallback<klguibackend::Account::LoginToken>>();
    std::optional<klguibackend::Account::LoginToken> made;
    callback->onResult = [&made](const klguibackend::Account::LoginToken& token) { made = token; };
    m_account->CreateLoginToken(callback);
    Drain();
    EXPECT_FALSE(made.has_value());
    EXPECT_TRUE(SentOfType(97).empty());

    CallerHeard heard;
    SignInAlice(heard);
    m_account->CreateLoginToken(callback);
    Drain();
    ASSERT_TRUE(made.has_value());
    EXPECT_NE(made->tokenId, 0u);
    EXPECT_EQ(made->token.size(), 96u);
    EXPECT_EQ(made->tokenSecret.size(), 16u);
    const auto requests = SentOfType(97);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().GetParamUChar(accountrequest::token::kParamHasLifetime).second, 1);
    EXPECT_EQ(requests.back().GetParamUInt(accountrequest::token::kParamLifetime).second, 60u);

    // Deleting the secret of a key without a token sends nothing but clears
    // the password.
    auto key = std::make_shared<LoginKey>(true);
    key->SetPasswordInternal(L"some password");
    m_account->DeleteLoginSecret(key);
    EXPECT_EQ(key->GetPassword(), L"");
    EXPECT_TRUE(SentOfType(98).empty());
}

// What waits for the sign-in: the contact-list root takes the account and
// its session and hands the answer on, the setting "BuddyLoginState" says
// so, and the cloud storage's connector can make its token from it; after
// the sign-out none of it is left, the tree included.
TEST_F(AccountBackendTest, TheContactListRootAndTheCloudStorageGetTheSession)
{
    const auto root = klgui::CBListRoot::Create(nullptr);
    klgui::CBListRoot::SetInstance(root);
    m_realList = root;
    std::vector<std::shared_ptr<klhelper::BCommand>> answers;
    root->SetLoginResponseHandler([&answers](const std::shared_ptr<klhelper::BCommand>& answer,
                                             const std::wstring&) { answers.push_back(answer); });
    CallerHeard heard;
    SignInAlice(heard);
    EXPECT_EQ(root->GetAccountID(), kAliceId);
    EXPECT_TRUE(klgui::IsBuddyListLoggedIn());
    EXPECT_EQ(root->GetLegacyAccount(), m_account);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    klbuddytypes::GroupRecord group;
    group.groupID = 1;
    ASSERT_TRUE(root->AddGroup(group));
    const auto properties = root->GetAccountProperties();
    const auto session = m_account->GetSessionData();
    EXPECT_EQ(properties.sessionID, session->sessionNumber);
    EXPECT_EQ(properties.loginName, L"alice");
    ASSERT_EQ(properties.loginProof.Length(), session->sessionProof.Length());
    EXPECT_TRUE(std::equal(properties.loginProof.Data(),
                           properties.loginProof.Data() + properties.loginProof.Length(),
                           session->sessionProof.Data()));
    EXPECT_EQ(root->GetEncryption(), session->encryption);
    const auto connector =
        std::make_shared<klgui::AccountStorageProviderConnector>(m_account, [] { return nullptr; });
    connector->Init();
    EXPECT_TRUE(connector->EnsureLoginToken());

    CallerHeard out;
    m_account->Logout(false, SuccessCallback(out));
    Drain();
    EXPECT_EQ(root->GetAccountID(), 0u);
    EXPECT_FALSE(klgui::IsBuddyListLoggedIn());
    EXPECT_FALSE(root->GetLegacyAccount());
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_FALSE(connector->EnsureLoginToken());
    klgui::CBListRoot::SetInstance(nullptr);
}

// The contact-list server no longer knows the session (type 82): the
// account signs in again, but only while contact-list requests wait.
TEST_F(AccountBackendTest, ALostContactListSessionIsRenewedOnlyWhileRequestsWait)
{
    const auto root = klgui::CBListRoot::Create(nullptr);
    klgui::CBListRoot::SetInstance(root);
    m_realList = root;
    CallerHeard heard;
    SignInAlice(heard);
    const auto signIns = [this]
    {
        return std::count_if(m_service.Lines().begin(), m_service.Lines().end(),
                             [](const std::string& line)
                             { return line.rfind("account signed-in alice", 0) == 0; });
    };
    const auto before = signIns();
    klhelper::BCommand notFound(82);
    klhelper::AddParamUInt8(notFound, BCommand::kParamCommandClass, 3);
    klgui::CBuddyClientReceive::ProcessCommand(notFound);
    Drain();
    EXPECT_TRUE(SentOfType(5).empty());
    EXPECT_EQ(signIns(), before);

    klgui::CBuddyClientReceive::RegisterPendingRequest(BCommand::NewCommandID(), 13, true, 0, {});
    klgui::CBuddyClientReceive::ProcessCommand(notFound);
    Drain();
    const auto logouts = SentOfType(5);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].GetParamUChar(accountrequest::logout::kParamKeepToken).second, 1)
        << "the token is kept";
    EXPECT_EQ(signIns(), before + 1);
    EXPECT_EQ(m_account->GetLoginState(), State::LoggedIn);
    // The sign-out gave the waiting request up.
    EXPECT_EQ(klgui::CBuddyClientReceive::PendingRequestCount(), 0u);
    klgui::CBListRoot::SetInstance(nullptr);
}

}  // namespace
}  // namespace Detail
}  // namespace klguibackend
