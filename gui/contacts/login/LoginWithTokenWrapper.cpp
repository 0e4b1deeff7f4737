#include "gui/contacts/login/LoginWithTokenWrapper.h"

#include <utility>

#include <boost/signals2/connection.hpp>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"

namespace klgui
{
namespace
{
using klguibackend::Account::IAccount;
using klguibackend::Account::ILoginKey;
using klguibackend::Account::LoginState;

// The visibility the token's account shows once signed in.
constexpr std::int32_t kTokenLoginVisibility = 3;
}  // namespace

struct LoginWithTokenWrapper::State : std::enable_shared_from_this<State>
{
    std::shared_ptr<IAccount> account;
    std::shared_ptr<ILoginKey> key;
    Completion callback;
    boost::signals2::scoped_connection loginState;
    bool loginDidFinish = false;
    // A sign-in was asked for and has not been started yet.
    bool waitingForSignedOut = false;

    void ExecuteCallback(bool success)
    {
        loginDidFinish = true;
        // Moved out first: the completion may release the wrapper.
        Completion finished = std::move(callback);
        callback = nullptr;
        if (finished)
        {
            finished(success);
        }
    }

    void Login()
    {
        if (!account || !key)
        {
            return;
        }
        waitingForSignedOut = false;
        auto outcome = std::make_shared<klguibackend::ResultAndErrorCallback<
            std::shared_ptr<klguibackend::Account::LoginResult>>>();
        const std::weak_ptr<State> weak = shared_from_this();
        outcome->onResult = [weak](const std::shared_ptr<klguibackend::Account::LoginResult>&)
        {
            if (const auto self = weak.lock())
            {
                self->ExecuteCallback(true);
            }
        };
        outcome->onError = [weak](const klguibackend::ErrorCode& error)
        {
            klhelper::Log(klhelper::LogFormat(L"LoginWithTokenWrapper: the token sign-in "
                                              L"failed (%1%, category %2%)") %
                              error.GetCode() % error.GetCategory(),
                          klhelper::LogLevelWarning);
            if (const auto self = weak.lock())
            {
                self->ExecuteCallback(false);
            }
        };
        account->Login(key, outcome);
    }

    void OnLoginStateChanged(LoginState state)
    {
        if (state == klguibackend::Account::LoggedOut && waitingForSignedOut && key &&
            key->IsComplete())
        {
            Login();
        }
    }
};

LoginWithTokenWrapper::LoginWithTokenWrapper(std::shared_ptr<IAccount> account)
    : m_state(std::make_shared<State>())
{
    m_state->account = std::move(account);
    if (!m_state->account)
    {
        return;
    }
    const std::weak_ptr<State> weak = m_state;
    m_state->loginState = m_state->account->ConnectLoginStateChanged(
        [weak](LoginState state)
        {
            if (const auto self = weak.lock())
            {
                self->OnLoginStateChanged(state);
            }
        });
}

LoginWithTokenWrapper::~LoginWithTokenWrapper()
{
    // Nothing reaches a released wrapper, also when the owner forgot
    // Shutdown.
    m_state->loginState.disconnect();
    m_state->callback = nullptr;
    m_state->waitingForSignedOut = false;
}

void LoginWithTokenWrapper::LoginAccountWithId(std::uint32_t accountId, const std::wstring& token,
                                               std::uint32_t tokenId, Completion requestFinished)
{
    State& state = *m_state;
    state.callback = std::move(requestFinished);
    if (!state.account)
    {
        klhelper::Log(klhelper::LogFormat(L"LoginWithTokenWrapper: no contact-list account, "
                                          L"account %1% stays signed out") %
                          accountId,
                      klhelper::LogLevelWarning);
        state.ExecuteCallback(false);
        return;
    }
    // The token's ID, never its text.
    klhelper::Log(klhelper::LogFormat(L"LoginWithTokenWrapper: account %1% signs in with token "
                                      L"%2%") %
                      accountId % tokenId,
                  klhelper::LogLevelInfo);
    state.key = klguibackend::Account::CreateLoginKey(true);
    state.key->SetAccountId(accountId);
    state.key->SetLoginToken(klguibackend::Account::LoginToken{tokenId, token, std::wstring()});
    state.key->SetInitialVisibility(kTokenLoginVisibility);
    state.waitingForSignedOut = true;
    if (state.account->GetLoginState() == klguibackend::Account::LoggedOut &&
        state.key->IsComplete())
    {
        state.Login();
    }
}

bool LoginWithTokenWrapper::LoginDidFinish() const
{
    return m_state->loginDidFinish;
}

void LoginWithTokenWrapper::Shutdown()
{
    State& state = *m_state;
    state.loginState.disconnect();
    state.callback = nullptr;
    state.waitingForSignedOut = false;
    if (state.account && (state.account->IsLoggedIn() || state.account->IsLoggingIn()))
    {
        state.account->Logout(
            false, std::make_shared<klguibackend::ResultAndErrorCallback<klguibackend::Success>>());
    }
    state.account.reset();
    state.key.reset();
}

}  // namespace klgui
