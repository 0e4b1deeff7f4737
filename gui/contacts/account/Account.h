#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/threads/SignalConnectionDeclarations.h"
#include "gui/contacts/account/requests/ErrorCode.h"

namespace klguibackend
{

// The empty result of an operation that reports only that it succeeded.
struct Success
{
};

// A caller's pair of callables for one operation: the result or the error,
// whichever comes. Either may be empty; an empty one is not called.
template <typename Result>
struct ResultAndErrorCallback
{
    std::function<void(const Result&)> onResult;
    std::function<void(const ErrorCode&)> onError;
};

namespace Account
{

// Where the contact-list account stands. The client must be online (signed
// in at the service with a client ID) before the account can sign in.
enum LoginState : std::int32_t
{
    // The client is offline; no sign-in is possible.
    NoNetwork = 0,
    // Signed in, or asked to sign in, while the client went offline: the
    // sign-in is repeated when it comes back.
    WaitingForNetwork = 1,
    LoggedOut = 2,
    LoggingIn = 3,
    LoggedIn = 4
};
static constexpr int kLoginStateLoggedIn = LoggedIn;

// The visibility the account shows, 0 to 3; requests carry it as 1 to 4.
// The sign-in window offers the first two; the server knows all four.
enum AccountVisibility : std::int32_t
{
    Visible = 0,
    Invisible = 1
};
// 1 to 4 for the values 0 to 3, 0 for any other.
inline std::uint32_t VisibilityWireValue(std::int32_t visibility)
{
    return visibility >= 0 && visibility <= 3 ? static_cast<std::uint32_t>(visibility) + 1 : 0;
}

// A login token: the server's ID for it, the text that stands in for the
// password at a token login, and the secret that deletes it.
struct LoginToken
{
    std::uint32_t tokenId = 0;
    std::wstring token;
    std::wstring tokenSecret;
};

// What a successful sign-in hands its caller: the days left to validate the
// account's e-mail address when the server reminds of it, else 0.
struct LoginResult
{
    std::int32_t validationReminder = 0;
};

// The prompt for a two-factor code: it is handed the completion, which it
// calls once with the code the user entered or with `cancelled` set.
using TwoFactorCompletion = std::function<void(std::int32_t code, bool cancelled)>;
using TwoFactorPrompt = std::function<void(TwoFactorCompletion completion)>;

// The credentials of one login: a name or an account ID, a password or a
// login token, the two-factor prompt, the automatic-login flag and the
// visibility to show once signed in. The account signs in only with keys
// the backend made (CreateLoginKey).
//
// Threads: no lock of its own; its users serialise their calls.
class ILoginKey
{
public:
    virtual void SetAutoLogin(bool on) = 0;
    virtual bool IsAutoLogin() const = 0;
    virtual void SetAccountName(const std::wstring& name) = 0;
    virtual std::wstring GetAccountName() const = 0;
    virtual void SetAccountId(std::uint32_t accountId) = 0;
    virtual std::uint32_t GetAccountId() const = 0;
    virtual void SetPassword(const std::wstring& password) = 0;
    virtual void SetTwoFactorPrompt(TwoFactorPrompt prompt) = 0;
    // The mask that stands in the password field for a secret the user
    // cannot see; empty when the key holds no credentials.
    virtual std::wstring GetPasswordMask() const = 0;
    virtual void SetLoginToken(const LoginToken& token) = 0;
    // A name or an account ID, and credentials.
    virtual bool IsComplete() const = 0;
    virtual void SetInitialVisibility(std::int32_t visibility) = 0;
    virtual ~ILoginKey() = default;
};

// A new login key. A bound key belongs to the current user's stored login
// data (it loads them now and writes its changes back); a detached one
// never touches storage.
std::shared_ptr<ILoginKey> CreateLoginKey(bool detached);

using LoginCallback = std::shared_ptr<ResultAndErrorCallback<std::shared_ptr<LoginResult>>>;
using SuccessCallback = std::shared_ptr<ResultAndErrorCallback<Success>>;
using LoginTokenCallback = std::shared_ptr<ResultAndErrorCallback<LoginToken>>;

// The one contact-list account of the application, as the interface sees
// it: whether and as whom the user is signed in, the visibility shown, and
// the operations that sign in and out.
//
// Threads: call on the main thread. Results, errors and both signals arrive
// there, posted, after the state has changed; a slot that queries the
// account sees the new state.
class IAccount
{
public:
    virtual boost::signals2::connection ConnectLoginStateChanged(
        std::function<void(LoginState)> slot) = 0;
    virtual boost::signals2::connection ConnectVisibilityChanged(
        std::function<void(AccountVisibility)> slot) = 0;
    virtual LoginState GetLoginState() const = 0;
    // 0 and empty unless signed in.
    virtual std::int32_t GetAccountId() const = 0;
    virtual std::wstring GetLoginName() const = 0;
    virtual bool IsLoggedIn() const = 0;
    // Signing in, or waiting for the network with a key that can sign in.
    virtual bool IsLoggingIn() const = 0;
    // Asks the server to show another visibility; the signal follows its
    // acceptance. One request at a time.
    virtual void SetVisibility(AccountVisibility visibility, SuccessCallback callback) = 0;
    virtual AccountVisibility GetVisibility() const = 0;
    // Marks the stored login data for one automatic sign-in at the next
    // start (before an update restarts the program).
    virtual void SaveForOneTimeAutologin() = 0;
    // Signs in with the stored login data when they ask for it.
    virtual void TryAutoLogin(LoginCallback callback, AccountVisibility visibility) = 0;
    virtual void Login(std::shared_ptr<ILoginKey> key, LoginCallback callback) = 0;
    // Signed out at once; the callback hears the server's answer.
    virtual void Logout(bool deleteToken, SuccessCallback callback) = 0;
    // Forgets the key's secrets and its token at the server.
    virtual void DeleteLoginSecret(std::shared_ptr<ILoginKey> key) = 0;
    virtual bool IsLoginKeyDetached() const = 0;
    virtual void CreateLoginToken(LoginTokenCallback callback) = 0;
    virtual void ChangePassword(const std::wstring& newPassword, const std::wstring& oldPassword,
                                SuccessCallback callback) = 0;
    // Before the account is released: no settings changes reach it and no
    // slot hears it any more.
    virtual void Shutdown() = 0;
    virtual ~IAccount() = default;
};

}  // namespace Account
}  // namespace klguibackend
