#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "gui/contacts/account/Account.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klencrypt
{
class BuddyDataEncryption;
}

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klguibackend
{
namespace Detail
{

class AccountCommandHandler;
class ISender;
class LoginKey;

// The values of one signed-in account session, shared with the contact list.
struct AccountSessionData
{
    std::int32_t accountId = 0;
    std::uint32_t sessionNumber = 0;
    // The login's SRP proof; the sender stamps it on every request.
    klhelper::ByteArrayTuple sessionProof;
    std::wstring loginName;
    // Empty when the account has no key chain or it could not be set up.
    std::shared_ptr<klencrypt::BuddyDataEncryption> encryption;
};

class Account;

// What the account tells the contact list about its sessions.
class ILegacyBuddyList
{
public:
    virtual ~ILegacyBuddyList() = default;
    // The final login answer, the account, its session and the password
    // (empty after a token login).
    virtual void OnAccountLoggedIn(const std::shared_ptr<klhelper::BCommand>& answer,
                                   const std::shared_ptr<Account>& account,
                                   const std::shared_ptr<AccountSessionData>& session,
                                   const std::wstring& password) = 0;
    virtual bool IsAccountUpgradeRunning() const = 0;
    virtual void OnBeforeLogout() = 0;
    virtual void OnAccountLoggedOut() = 0;
};

class IAccountBackend : public klguibackend::Account::IAccount
{
public:
    // Set only while signed in.
    virtual std::shared_ptr<AccountSessionData> GetSessionData() const = 0;
    // Signs out keeping the token and signs in again with the same key.
    virtual void Relogin() = 0;
};

// The one contact-list account of the application. It has no connection of
// its own: every request goes through its sender, and the two commands the
// server sends on its own come through its command handler. It follows the
// client's online state in the settings "Is_Logged_In" and
// "ClientIdOfSession": the account can sign in only while the client is
// online.
//
// Threads: in the program both dispatchers are the main thread's. The public
// operations change the state where they are called and post their work to
// the work dispatcher; results, errors and both signals are posted to the
// callback dispatcher, each after the state it reports. Every posted closure
// and callback holds the account as its operation requires, and does
// nothing once the account is gone. The password, token and session proof
// are never logged.
class Account : public IAccountBackend, public std::enable_shared_from_this<Account>
{
public:
    using LoginState = klguibackend::Account::LoginState;
    using AccountVisibility = klguibackend::Account::AccountVisibility;
    using CommandHandlerMaker = std::function<std::shared_ptr<AccountCommandHandler>(
        const std::shared_ptr<klclientbase::IDispatcher>& dispatcher)>;

    // Everything the account works with; the program's defaults when empty:
    // a sender on the process's service link, command handlers registered
    // there, and the user settings.
    struct Parts
    {
        std::shared_ptr<klclientbase::IDispatcher> callbackDispatcher;
        std::shared_ptr<klclientbase::IDispatcher> workDispatcher;
        std::weak_ptr<ILegacyBuddyList> legacyBuddyList;
        std::shared_ptr<ISender> sender;
        CommandHandlerMaker makeCommandHandler;
        std::shared_ptr<klhelper::ISettings> settings;
        // Whether a version-1 account continues its upgrade to a key chain
        // (bit 0x80000 of the client's features); the program's when empty.
        std::function<bool()> upgradesAccounts;
        // Tells the service that the account signed in; the program's info
        // value when empty.
        std::function<void()> announceSignIn;
    };

    static std::shared_ptr<Account> Create(Parts parts);
    ~Account() override;
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    // --- IAccount
    boost::signals2::connection ConnectLoginStateChanged(
        std::function<void(LoginState)> slot) override;
    boost::signals2::connection ConnectVisibilityChanged(
        std::function<void(AccountVisibility)> slot) override;
    LoginState GetLoginState() const override { return m_loginState.load(); }
    // The session number the signed-in account's requests carry; 0 unless
    // signed in.
    std::uint32_t GetSessionNumber() const;
    std::int32_t GetAccountId() const override;
    std::wstring GetLoginName() const override;
    bool IsLoggedIn() const override { return GetLoginState() == LoginState::LoggedIn; }
    bool IsLoggingIn() const override;
    void SetVisibility(AccountVisibility visibility,
                       klguibackend::Account::SuccessCallback callback) override;
    AccountVisibility GetVisibility() const override { return m_visibility.load(); }
    void SaveForOneTimeAutologin() override;
    void TryAutoLogin(klguibackend::Account::LoginCallback callback,
                      AccountVisibility visibility) override;
    void Login(std::shared_ptr<klguibackend::Account::ILoginKey> key,
               klguibackend::Account::LoginCallback callback) override;
    void Logout(bool deleteToken, klguibackend::Account::SuccessCallback callback) override;
    void DeleteLoginSecret(std::shared_ptr<klguibackend::Account::ILoginKey> key) override;
    bool IsLoginKeyDetached() const override;
    void CreateLoginToken(klguibackend::Account::LoginTokenCallback callback) override;
    void ChangePassword(const std::wstring& newPassword, const std::wstring& oldPassword,
                        klguibackend::Account::SuccessCallback callback) override;
    void Shutdown() override;

    // --- IAccountBackend
    std::shared_ptr<AccountSessionData> GetSessionData() const override;
    void Relogin() override;

    // The working form of CreateLoginToken: a lifetime of 0 sends none, and
    // results arrive on `dispatcher`.
    void CreateLoginToken(std::int32_t lifetime,
                          const std::shared_ptr<klclientbase::IDispatcher>& dispatcher,
                          klguibackend::Account::LoginTokenCallback callback);
    // The client's online state as the settings tell it.
    bool IsClientOnline() const;
    // The client ID requests carry (parameter 16), 0 without settings.
    std::int32_t GetClientId() const;

private:
    explicit Account(Parts parts);

    void SubscribeToSettings();
    void OnClientOnlineChanged();
    void SetNewLoginState(LoginState state);
    void InitCommandHandler();
    void OnSessionEnded(const klhelper::ByteArrayTuple& proof);
    void LoginInternal(const std::shared_ptr<LoginKey>& key);
    void RunLogin();
    void OnLoginFailed(const ErrorCode& error);
    void OnLoginSucceeded(std::uint32_t sessionNumber, const klhelper::ByteArrayTuple& sessionProof,
                          const std::shared_ptr<klhelper::BCommand>& answer);
    std::shared_ptr<klencrypt::BuddyDataEncryption> MakeEncryption(
        const std::wstring& secret, const wchar_t* failureText) const;
    void LogoutLocally(bool deleteToken);
    void SendVisibility(AccountVisibility requested,
                        const klguibackend::Account::SuccessCallback& callback);
    void SendPasswordChange(const std::shared_ptr<klhelper::BCommand>& saltAnswer,
                            const std::wstring& newPassword, const std::wstring& oldPassword,
                            const klguibackend::Account::SuccessCallback& callback);

    const std::shared_ptr<klclientbase::IDispatcher> m_callbackDispatcher;
    const std::shared_ptr<klclientbase::IDispatcher> m_workDispatcher;
    const std::weak_ptr<ILegacyBuddyList> m_legacyBuddyList;
    const std::shared_ptr<ISender> m_sender;
    const CommandHandlerMaker m_makeCommandHandler;
    const std::shared_ptr<klhelper::ISettings> m_settings;
    const std::function<bool()> m_upgradesAccounts;
    const std::function<void()> m_announceSignIn;

    std::shared_ptr<AccountSessionData> m_sessionData;
    std::shared_ptr<AccountCommandHandler> m_commandHandler;
    std::atomic<LoginState> m_loginState{LoginState::NoNetwork};
    std::atomic<AccountVisibility> m_visibility{AccountVisibility::Visible};
    std::shared_ptr<LoginKey> m_loginKey;
    // The account's signals and its connections to the settings, defined
    // where they are raised (AccountBackendSignals.h): boost.signals2 stays
    // out of this header, which the contact tree passes on to many files.
    struct Signals;
    const std::unique_ptr<Signals> m_signals;
    klguibackend::Account::LoginCallback m_loginCallback;
    bool m_visibilityRequestPending = false;
};

}  // namespace Detail
}  // namespace klguibackend
