#include "gui/contacts/account/AccountBackend.h"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "core/io/IDispatcher.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/errors/CryptoExceptions.h"
#include "gui/contacts/account/AccountCallbacks.h"
#include "gui/contacts/account/AccountCommandHandler.h"
#include "gui/contacts/account/AccountLogin.h"
#include "gui/contacts/account/AccountLoginCommands.h"
#include "gui/contacts/account/LoginKey.h"
#include "gui/contacts/account/requests/Sender.h"

// The account's ways into a session: the automatic sign-in, a sign-in with
// a key, the login run and what its outcome makes of the account.
namespace klguibackend
{
namespace Detail
{
namespace
{

using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using LoginState = klguibackend::Account::LoginState;
using AccountVisibility = klguibackend::Account::AccountVisibility;

// The final login answer's account flags (parameter 202).
constexpr std::uint32_t kVersionTwoAccount = 0x1;
constexpr std::uint32_t kNoUpgradeToContinue = 0x2;
// The server message of the final login answer that carries a validation
// reminder.
constexpr std::uint32_t kValidationReminder = 33;

std::int32_t ReadValidationReminder(const BCommand& answer)
{
    if (answer.GetParamUInt(accountlogin::kParamServerMessage).second != kValidationReminder)
    {
        return 0;
    }
    const std::wstring text = answer.GetParamString(accountlogin::kParamServerText).second;
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswdigit(c) != 0; }))
    {
        // Not a day count: the reminder is not shown.
        return 0;
    }
    return static_cast<std::int32_t>(std::stol(text));
}

std::wstring LoginSecretOf(const LoginKey& key)
{
    return key.HasTokenCredential() ? key.GetLoginToken().token : key.GetPassword();
}

}  // namespace

void Account::TryAutoLogin(klguibackend::Account::LoginCallback callback,
                           AccountVisibility visibility)
{
    const LoginState state = GetLoginState();
    if (state == LoginState::LoggedIn || state == LoginState::LoggingIn ||
        state == LoginState::WaitingForNetwork)
    {
        klhelper::Log(L"Account::TryAutoLogin: Failed due to wrong account state.",
                      klhelper::LogLevelError);
        return;
    }
    if (m_loginKey)
    {
        m_loginKey->SetLocked(false);
    }
    m_loginKey = std::make_shared<LoginKey>(false);
    bool enabled = false;
    if (m_loginKey->IsOneTimeAutoLogin())
    {
        enabled = true;
        m_loginKey->SetOneTimeAutoLogin(false);
    }
    else
    {
        enabled = m_loginKey->IsAutoLogin();
    }
    klhelper::Log(klhelper::LogFormat(L"Account::TryAutoLogin: enabled: %1%") % enabled,
                  klhelper::LogLevelInfo);
    if (!enabled)
    {
        return;
    }
    if (!m_loginKey->IsComplete())
    {
        const klguibackend::Account::LoginToken token = m_loginKey->GetLoginToken();
        klhelper::Log(klhelper::LogFormat(L"Account::TryAutoLogin: loginName=%1% password=%2% "
                                          L"loginToken=%3% loginTokenID=%4%") %
                          !m_loginKey->GetAccountName().empty() %
                          m_loginKey->HasPasswordCredential() % !token.token.empty() %
                          (token.tokenId != 0),
                      klhelper::LogLevelError);
        return;
    }
    m_loginKey->SetInitialVisibility(visibility);
    m_loginCallback = std::move(callback);
    LoginInternal(m_loginKey);
}

void Account::Login(std::shared_ptr<klguibackend::Account::ILoginKey> key,
                    klguibackend::Account::LoginCallback callback)
{
    m_loginCallback = std::move(callback);
    // Only keys the backend made can sign in; any other counts as none.
    LoginInternal(std::dynamic_pointer_cast<LoginKey>(key));
}

void Account::LoginInternal(const std::shared_ptr<LoginKey>& key)
{
    if (!m_loginCallback)
    {
        return;
    }
    if (!key)
    {
        PostError(*m_callbackDispatcher, m_loginCallback, BackendError(4));
        m_loginCallback.reset();
        return;
    }
    if (m_loginKey != key)
    {
        if (m_loginKey)
        {
            m_loginKey->SetLocked(false);
        }
        m_loginKey = key;
    }
    const LoginState state = GetLoginState();
    if (state == LoginState::LoggedOut ||
        (state == LoginState::WaitingForNetwork && IsClientOnline()))
    {
        SetNewLoginState(LoginState::LoggingIn);
        const std::shared_ptr<Account> self = shared_from_this();
        m_workDispatcher->Post([self] { self->RunLogin(); });
    }
    else if (state == LoginState::NoNetwork)
    {
        SetNewLoginState(LoginState::WaitingForNetwork);
    }
}

void Account::RunLogin()
{
    InitCommandHandler();
    if (!m_loginKey)
    {
        // The server ended the session between the request and this run.
        OnLoginFailed(BackendError(4));
        return;
    }
    m_visibility.exchange(static_cast<AccountVisibility>(m_loginKey->GetInitialVisibility()));
    m_sender->SetSessionData(0, 0, ByteArrayTuple(), klencrypt::StoredDataKeyHandle());
    const auto login = std::make_shared<AccountLogin>(
        m_sender, m_callbackDispatcher, m_workDispatcher, m_loginKey,
        klguibackend::Account::VisibilityWireValue(m_visibility.load()));
    const std::shared_ptr<Account> self = shared_from_this();
    login->Start([self](std::uint32_t sessionNumber, const ByteArrayTuple& sessionProof,
                        const std::shared_ptr<BCommand>& answer)
                 { self->OnLoginSucceeded(sessionNumber, sessionProof, answer); },
                 [self](const ErrorCode& error) { self->OnLoginFailed(error); });
}

void Account::OnLoginFailed(const ErrorCode& error)
{
    klhelper::Log(klhelper::LogFormat(L"Account: the sign-in failed (%1%, category %2%)") %
                      error.GetCode() % error.GetCategory(),
                  klhelper::LogLevelWarning);
    PostError(*m_callbackDispatcher, m_loginCallback, error);
    m_commandHandler.reset();
    OnClientOnlineChanged();
}

std::shared_ptr<klencrypt::BuddyDataEncryption> Account::MakeEncryption(
    const std::wstring& secret, const wchar_t* failureText) const
{
    try
    {
        return std::make_shared<klencrypt::BuddyDataEncryption>(secret);
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(failureText + klhelper::Utf8ToWString(error.what()), klhelper::LogLevelError);
        return nullptr;
    }
}

void Account::OnLoginSucceeded(std::uint32_t sessionNumber, const ByteArrayTuple& sessionProof,
                               const std::shared_ptr<BCommand>& answer)
{
    const std::shared_ptr<LoginKey> key = m_loginKey;
    if (sessionNumber == 0 || !answer)
    {
        m_commandHandler.reset();
        if (key)
        {
            key->ClearSecret();
        }
        OnClientOnlineChanged();
        PostError(*m_callbackDispatcher, m_loginCallback, BackendError(9));
        return;
    }
    const std::uint32_t flags = answer->GetParamUInt(accountlogin::kParamAccountFlags).second;
    const bool tokenSecret = key && key->HasTokenCredential();
    const std::wstring secret = key ? LoginSecretOf(*key) : std::wstring();
    std::shared_ptr<klencrypt::BuddyDataEncryption> encryption;
    if ((flags & kVersionTwoAccount) != 0)
    {
        klhelper::Log(L"Account::LoginInternal: Login with V2 Account", klhelper::LogLevelInfo);
        encryption = MakeEncryption(secret, L"Account::LoginInternal: create encryption ");
        if (encryption && answer->HasParam(accountlogin::kParamWrappedAccountKey))
        {
            try
            {
                encryption->SetEncryptedAccountKey(
                    answer->GetParam(accountlogin::kParamWrappedAccountKey));
            }
            catch (const klhelper::CEncryptionError& error)
            {
                klhelper::Log(L"Account::LoginInternal: add accountkey " +
                                  klhelper::Utf8ToWString(error.what()),
                              klhelper::LogLevelError);
            }
        }
    }
    else
    {
        klhelper::Log(L"Account::LoginInternal: Login with V1 Account", klhelper::LogLevelInfo);
        if (m_upgradesAccounts && m_upgradesAccounts() && (flags & kNoUpgradeToContinue) == 0)
        {
            klhelper::Log(L"CBuddyClientReceive::ReceivedLoginResponse: Continue AccountUpgrade",
                          klhelper::LogLevelInfo);
            encryption =
                MakeEncryption(secret, L"CBuddyClientReceive: could not create Upgrader: ");
        }
    }

    auto session = std::make_shared<AccountSessionData>();
    session->accountId = answer->GetParamInt(accountlogin::kParamAccountId).second;
    session->sessionNumber = sessionNumber;
    session->sessionProof = sessionProof;
    session->loginName = answer->GetParamString(accountlogin::kParamAccountName).second;
    session->encryption = encryption;
    m_sessionData = session;
    m_sender->SetSessionData(
        static_cast<std::uint32_t>(session->accountId), sessionNumber, sessionProof,
        encryption ? encryption->GetAccountKeyHandle() : klencrypt::StoredDataKeyHandle());

    if (const auto list = m_legacyBuddyList.lock())
    {
        list->OnAccountLoggedIn(answer, shared_from_this(), session,
                                tokenSecret ? std::wstring() : secret);
    }
    if (key && !key->IsDetached())
    {
        key->SaveSecretToStorage();
        if (!key->HasTokenCredential())
        {
            auto tokenCallback =
                std::make_shared<ResultAndErrorCallback<klguibackend::Account::LoginToken>>();
            const std::weak_ptr<LoginKey> weakKey = key;
            tokenCallback->onResult = [weakKey](const klguibackend::Account::LoginToken& token)
            {
                if (const auto stored = weakKey.lock())
                {
                    stored->SetLoginTokenInternal(token);
                }
            };
            tokenCallback->onError = [](const ErrorCode&)
            {
                klhelper::Log(L"Account::LoginInternal: Creating a login token failed",
                              klhelper::LogLevelError);
            };
            CreateLoginToken(0, m_workDispatcher, tokenCallback);
        }
    }

    auto result = std::make_shared<klguibackend::Account::LoginResult>();
    result->validationReminder = ReadValidationReminder(*answer);
    PostResult(*m_callbackDispatcher, m_loginCallback, result);
    if (m_announceSignIn)
    {
        m_announceSignIn();
    }
    klhelper::Log(klhelper::LogFormat(L"Account: signed in as account %1%") % session->accountId,
                  klhelper::LogLevelInfo);
    SetNewLoginState(LoginState::LoggedIn);
}

void Account::SaveForOneTimeAutologin()
{
    if (!IsLoggedIn())
    {
        return;
    }
    const std::shared_ptr<Account> self = shared_from_this();
    m_workDispatcher->Post(
        [self]
        {
            klhelper::Log(L"Account::SaveForOneTimeAutologin: saving data for update",
                          klhelper::LogLevelVerbose);
            if (self->m_loginKey)
            {
                self->m_loginKey->SetOneTimeAutoLogin(true);
                self->m_loginKey->SaveSecretToStorage();
            }
        });
}

void Account::Relogin()
{
    if (!IsLoggedIn() || !m_loginKey)
    {
        return;
    }
    const std::shared_ptr<LoginKey> key = m_loginKey;
    auto callback = std::make_shared<ResultAndErrorCallback<Success>>();
    const std::weak_ptr<Account> weak = shared_from_this();
    callback->onResult = [weak, key](const Success&)
    {
        if (const auto account = weak.lock())
        {
            // The renewed session reports to nobody.
            account->m_loginCallback = std::make_shared<
                ResultAndErrorCallback<std::shared_ptr<klguibackend::Account::LoginResult>>>();
            account->LoginInternal(key);
        }
    };
    Logout(false, callback);
}

}  // namespace Detail
}  // namespace klguibackend
