#include "gui/contacts/account/AccountBackend.h"

#include "gui/contacts/account/AccountBackendSignals.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/io/IDispatcher.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/account/SRP.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/random/RandomAlphanumericString.h"
#include "gui/contacts/account/AccountCallbacks.h"
#include "gui/contacts/account/LoginKey.h"
#include "gui/contacts/account/requests/AccountRequestCommands.h"
#include "gui/contacts/account/requests/Sender.h"

// What a signed-in account asks of the server: login tokens and their
// deletion, a new password, the sign-out and the visibility.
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
using klguibackend::Account::LoginToken;
using klguibackend::Account::SuccessCallback;

namespace token = accountrequest::token;
namespace tokendeletion = accountrequest::tokendeletion;
namespace passwordchange = accountrequest::passwordchange;
constexpr std::uint8_t kLogoutRequest = accountrequest::logout::kType;
constexpr std::uint8_t kPasswordChangeRequest = passwordchange::kType;
constexpr std::uint8_t kVisibilityRequest = accountrequest::visibility::kType;
constexpr std::uint8_t kTokenRequest = token::kType;
constexpr std::uint8_t kTokenDeletionRequest = tokendeletion::kType;
constexpr std::uint8_t kSaltRequest = accountrequest::salt::kType;

// A visibility answer's server code that asks for a new session.
constexpr std::uint32_t kRenewSession = 9;
// The lifetime of a token the interface asks for.
constexpr std::int32_t kRequestedTokenLifetime = 60;
constexpr unsigned int kTokenLength = 96;
constexpr unsigned int kTokenSecretLength = 16;

ErrorCode TimeoutError()
{
    return BackendError(2, TranslateStringID(L"IDS_BUDDY_RESPONSE_TIMEOUT"));
}

// The error and time-out callables of a request whose failure reaches the
// caller as it came (the time-out as code 2 with its text), through the
// account's callback dispatcher, while the account lives.
ErrorCallback ForwardError(const std::weak_ptr<Account>& weak,
                           std::shared_ptr<klclientbase::IDispatcher> dispatcher,
                           SuccessCallback callback)
{
    return [weak, dispatcher, callback](const std::shared_ptr<BCommand>&, const ErrorCode& error)
    {
        if (weak.lock())
        {
            PostError(*dispatcher, callback, error);
        }
    };
}

TimeoutCallback ForwardTimeout(const std::weak_ptr<Account>& weak,
                               std::shared_ptr<klclientbase::IDispatcher> dispatcher,
                               SuccessCallback callback)
{
    return [weak, dispatcher, callback](std::uint8_t)
    {
        if (weak.lock())
        {
            PostError(*dispatcher, callback, TimeoutError());
        }
    };
}

}  // namespace

// --- Tokens and the login secret

void Account::CreateLoginToken(klguibackend::Account::LoginTokenCallback callback)
{
    if (!IsLoggedIn())
    {
        return;
    }
    CreateLoginToken(kRequestedTokenLifetime, m_callbackDispatcher, std::move(callback));
}

void Account::CreateLoginToken(std::int32_t lifetime,
                               const std::shared_ptr<klclientbase::IDispatcher>& dispatcher,
                               klguibackend::Account::LoginTokenCallback callback)
{
    const std::shared_ptr<Account> self = shared_from_this();
    m_workDispatcher->Post(
        [self, lifetime, dispatcher, callback]
        {
            const std::shared_ptr<AccountSessionData> session = self->m_sessionData;
            if (!session || !session->encryption)
            {
                CallError(callback, BackendError(7));
                return;
            }
            LoginToken made;
            made.token = klencrypt::CreateRandomAlphanumericString(kTokenLength);
            made.tokenSecret = klencrypt::CreateRandomAlphanumericString(kTokenSecretLength);
            BCommand request(kTokenRequest);
            try
            {
                const ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
                const std::wstring identity = std::to_wstring(session->accountId);
                request.AddParam(token::kParamSalt, salt);
                request.AddParam(token::kParamVerifier, klencrypt::SRP::CreatePasswordVerifier(
                                                            salt, identity, made.token));
                request.AddParam(token::kParamSecret, made.tokenSecret);
                request.AddParam(token::kParamWrappedAccountKey,
                                 session->encryption->ExportAccountKey(made.token));
            }
            catch (const klhelper::CEncryptionError& error)
            {
                klhelper::Log(
                    L"Account::CreateLoginToken: " + klhelper::Utf8ToWString(error.what()),
                    klhelper::LogLevelError);
                CallError(callback, BackendError(6));
                return;
            }
            if (lifetime != 0)
            {
                klhelper::AddParamUInt8(request, token::kParamHasLifetime, 1);
                request.AddParamUInt(token::kParamLifetime, static_cast<std::uint32_t>(lifetime));
            }
            const bool sent = self->m_sender->SendRequest(
                request,
                [dispatcher, callback, made](const std::shared_ptr<BCommand>& answer,
                                             const std::wstring&)
                {
                    LoginToken answered = made;
                    answered.tokenId = answer->GetParamUInt(token::kParamTokenId).second;
                    PostResult(*dispatcher, callback, answered);
                },
                [dispatcher, callback](const std::shared_ptr<BCommand>&, const ErrorCode& error)
                { PostError(*dispatcher, callback, BackendError(1, error.GetText())); },
                [dispatcher, callback](std::uint8_t)
                { PostError(*dispatcher, callback, BackendError(2)); });
            if (!sent)
            {
                CallError(callback, BackendError(6));
            }
        });
}

void Account::DeleteLoginSecret(std::shared_ptr<klguibackend::Account::ILoginKey> key)
{
    const auto loginKey = std::dynamic_pointer_cast<LoginKey>(key);
    if (!loginKey)
    {
        return;
    }
    const LoginToken token = loginKey->GetLoginToken();
    if (token.tokenId != 0)
    {
        BCommand request(kTokenDeletionRequest);
        request.AddParamUInt(tokendeletion::kParamTokenId, token.tokenId);
        request.AddParam(tokendeletion::kParamSecret, token.tokenSecret);
        m_sender->SendRequest(
            request,
            [](const std::shared_ptr<BCommand>&, const std::wstring&)
            {
                klhelper::Log(L"Account::DeleteLoginSecret: Deleting token succeeded",
                              klhelper::LogLevelVerbose);
            },
            [](const std::shared_ptr<BCommand>&, const ErrorCode& error)
            {
                klhelper::Log(
                    klhelper::LogFormat(L"Account::DeleteLoginSecret: Deleting token failed: %1%") %
                        error.GetText(),
                    klhelper::LogLevelError);
            },
            [](std::uint8_t)
            {
                klhelper::Log(L"Account::DeleteLoginSecret: Deleting token failed (timeout)",
                              klhelper::LogLevelError);
            });
    }
    loginKey->ClearSecret();
}

// --- Password change

void Account::ChangePassword(const std::wstring& newPassword, const std::wstring& oldPassword,
                             SuccessCallback callback)
{
    if (!IsLoggedIn())
    {
        return;
    }
    const std::shared_ptr<Account> self = shared_from_this();
    m_workDispatcher->Post(
        [self, newPassword, oldPassword, callback]
        {
            const std::weak_ptr<Account> weak = self;
            BCommand saltRequest(kSaltRequest);
            const bool sent = self->m_sender->SendRequest(
                saltRequest,
                [weak, newPassword, oldPassword, callback](const std::shared_ptr<BCommand>& answer,
                                                           const std::wstring&)
                {
                    if (const auto account = weak.lock())
                    {
                        account->SendPasswordChange(answer, newPassword, oldPassword, callback);
                    }
                },
                ForwardError(weak, self->m_callbackDispatcher, callback),
                ForwardTimeout(weak, self->m_callbackDispatcher, callback));
            if (!sent)
            {
                klhelper::Log(L"Account::ChangePassword: the salt request was not sent",
                              klhelper::LogLevelError);
            }
        });
}

void Account::SendPasswordChange(const std::shared_ptr<BCommand>& saltAnswer,
                                 const std::wstring& newPassword, const std::wstring& oldPassword,
                                 const SuccessCallback& callback)
{
    const std::shared_ptr<AccountSessionData> session = m_sessionData;
    if (!session || !session->encryption)
    {
        PostError(*m_callbackDispatcher, callback, BackendError(7));
        return;
    }
    BCommand change(kPasswordChangeRequest);
    try
    {
        // The old password's verifier is made under the salt the server
        // keeps it with; the new one under a new salt.
        const ByteArrayTuple oldSalt = saltAnswer->GetParam(accountrequest::salt::kParamSalt);
        const std::wstring identity = std::to_wstring(session->accountId);
        const ByteArrayTuple newSalt = klencrypt::SRP::CreateSalt();
        change.AddParamUInt(passwordchange::kParamVersion, 1);
        change.AddParam(passwordchange::kParamNewVerifier,
                        klencrypt::SRP::CreatePasswordVerifier(newSalt, identity, newPassword));
        change.AddParam(passwordchange::kParamNewSalt, newSalt);
        change.AddParam(passwordchange::kParamOldVerifier,
                        klencrypt::SRP::CreatePasswordVerifier(oldSalt, identity, oldPassword));
        change.AddParam(passwordchange::kParamWrappedAccountKey,
                        session->encryption->ExportAccountKey(newPassword));
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(
            L"Account::ChangePassword: encryption error " + klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        PostError(*m_callbackDispatcher, callback, BackendError(7));
        return;
    }
    const std::weak_ptr<Account> weak = shared_from_this();
    const bool sent = m_sender->SendRequest(
        change,
        [weak, newPassword, callback](const std::shared_ptr<BCommand>&, const std::wstring&)
        {
            const auto account = weak.lock();
            if (!account)
            {
                return;
            }
            if (!account->m_loginKey)
            {
                klhelper::Log(L"Account::ChangePassword: Accoutn logged in, but no loginKey set",
                              klhelper::LogLevelError);
            }
            else if (!account->m_loginKey->HasTokenCredential())
            {
                account->m_loginKey->SetPasswordInternal(newPassword);
            }
            PostResult(*account->m_callbackDispatcher, callback, Success());
        },
        ForwardError(weak, m_callbackDispatcher, callback),
        ForwardTimeout(weak, m_callbackDispatcher, callback));
    if (!sent)
    {
        klhelper::Log(L"Account::ChangePassword: the change request was not sent",
                      klhelper::LogLevelError);
    }
}

// --- Logout and visibility

void Account::Logout(bool deleteToken, SuccessCallback callback)
{
    if (!IsLoggedIn())
    {
        return;
    }
    const auto list = m_legacyBuddyList.lock();
    if (list && list->IsAccountUpgradeRunning())
    {
        PostError(*m_callbackDispatcher, callback,
                  BackendError(1, TranslateStringID(L"IDS_MSGBOX_WAIT_FOR_ACCOUNTUPGRADE_TEXT")));
        return;
    }
    if (list)
    {
        list->OnBeforeLogout();
    }
    const std::weak_ptr<Account> weak = shared_from_this();
    const std::shared_ptr<klclientbase::IDispatcher> dispatcher = m_callbackDispatcher;
    BCommand request(kLogoutRequest);
    request.AddParamUInt(accountrequest::logout::kParamMachineId,
                         static_cast<std::uint32_t>(GetClientId()));
    klhelper::AddParamUInt8(request, accountrequest::logout::kParamKeepToken, deleteToken ? 0 : 1);
    const ErrorCallback forwardError = ForwardError(weak, dispatcher, callback);
    const TimeoutCallback forwardTimeout = ForwardTimeout(weak, dispatcher, callback);
    m_sender->SendRequest(
        request,
        [weak, dispatcher, callback](const std::shared_ptr<BCommand>&, const std::wstring&)
        {
            klhelper::Log(L"Account::Logout: Account session terminated successfully",
                          klhelper::LogLevelInfo);
            if (weak.lock())
            {
                PostResult(*dispatcher, callback, Success());
            }
        },
        [forwardError](const std::shared_ptr<BCommand>& answer, const ErrorCode& error)
        {
            klhelper::Log(
                klhelper::LogFormat(L"Account::Logout: Failed with error: %1%") % error.GetCode(),
                klhelper::LogLevelError);
            forwardError(answer, error);
        },
        [forwardTimeout](std::uint8_t type)
        {
            klhelper::Log(L"Account::Logout: timeout", klhelper::LogLevelError);
            forwardTimeout(type);
        });
    // Posted after the request, so that it still carries the session it ends.
    const std::shared_ptr<Account> self = shared_from_this();
    m_workDispatcher->Post([self, deleteToken] { self->LogoutLocally(deleteToken); });
}

void Account::LogoutLocally(bool deleteToken)
{
    if (m_loginKey)
    {
        if (deleteToken)
        {
            m_loginKey->ClearSecret();
        }
        m_loginKey->SetLocked(false);
        m_loginKey.reset();
    }
    SetNewLoginState(IsClientOnline() ? LoginState::LoggedOut : LoginState::NoNetwork);
}

void Account::SetVisibility(AccountVisibility visibility, SuccessCallback callback)
{
    const std::shared_ptr<Account> self = shared_from_this();
    m_workDispatcher->Post([self, visibility, callback]
                           { self->SendVisibility(visibility, callback); });
}

void Account::SendVisibility(AccountVisibility requested, const SuccessCallback& callback)
{
    if (!IsLoggedIn())
    {
        klhelper::Log(L"Account::SetVisibility: not logged in", klhelper::LogLevelCritical);
        return;
    }
    if (m_visibilityRequestPending)
    {
        klhelper::Log(L"Account::SetVisibility: Already waiting for response.",
                      klhelper::LogLevelError);
        return;
    }
    if (requested == GetVisibility())
    {
        return;
    }
    const std::shared_ptr<Account> self = shared_from_this();
    BCommand request(kVisibilityRequest);
    request.AddParamUInt(accountrequest::visibility::kParamMachineId,
                         static_cast<std::uint32_t>(GetClientId()));
    request.AddParamUInt(accountrequest::visibility::kParamOnlineState,
                         klguibackend::Account::VisibilityWireValue(requested));
    m_visibilityRequestPending = true;
    const bool sent = m_sender->SendRequest(
        request,
        [self, callback, requested](const std::shared_ptr<BCommand>&, const std::wstring&)
        {
            self->m_visibilityRequestPending = false;
            self->m_visibility.exchange(requested);
            if (self->m_loginKey)
            {
                self->m_loginKey->SetInitialVisibilityUnchecked(requested);
            }
            self->m_callbackDispatcher->Post(
                [self, callback]
                {
                    if (callback && callback->onResult)
                    {
                        callback->onResult(Success());
                    }
                    self->m_signals->visibilityChanged(self->GetVisibility());
                });
        },
        [self, callback](const std::shared_ptr<BCommand>& answer, const ErrorCode& error)
        {
            self->m_visibilityRequestPending = false;
            PostError(*self->m_callbackDispatcher, callback, error);
            const std::uint32_t serverCode =
                answer
                    ? answer->GetParamUInt(accountrequest::visibility::kParamServerMessage).second
                    : 0;
            klhelper::Log(
                klhelper::LogFormat(L"Account::SetVisibility: setting visibility failed: %1%") %
                    serverCode,
                klhelper::LogLevelError);
            if (serverCode == kRenewSession)
            {
                self->Relogin();
            }
        },
        [self, callback](std::uint8_t)
        {
            self->m_visibilityRequestPending = false;
            klhelper::Log(L"Account::SetVisibility: setting visibility timed out",
                          klhelper::LogLevelError);
            PostError(*self->m_callbackDispatcher, callback, TimeoutError());
        });
    if (!sent)
    {
        // A refused request clears the mark, or every later change would be
        // refused until the account signs out.
        m_visibilityRequestPending = false;
        PostError(*m_callbackDispatcher, callback, BackendError(6));
    }
}

}  // namespace Detail
}  // namespace klguibackend
