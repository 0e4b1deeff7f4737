#include "gui/contacts/login/AccountWrapper.h"

#include <utility>

#include <boost/signals2/signal.hpp>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "gui/client/login/PasswordCache.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/login/AccountLoginKeyWrapper.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace
{
namespace Account = klguibackend::Account;
}  // namespace

struct AccountWrapper::Observers
{
    boost::signals2::signal<void()> loginStateChanged;
    boost::signals2::signal<void()> visibilityChanged;
};

std::shared_ptr<AccountWrapper> AccountWrapper::Create()
{
    // The dispatchers default to the main thread's; the sender and the
    // command handlers use the process's service link.
    klguibackend::Detail::Account::Parts parts;
    parts.legacyBuddyList = klgui::CBListRoot::GetInstance();
    return CreateWithAccount(klguibackend::Detail::Account::Create(std::move(parts)));
}

std::shared_ptr<AccountWrapper> AccountWrapper::CreateWithAccount(std::shared_ptr<IAccount> account)
{
    if (!account)
    {
        return nullptr;
    }
    return std::make_shared<AccountWrapper>(PrivateTag{}, std::move(account));
}

AccountWrapper::AccountWrapper(PrivateTag, std::shared_ptr<IAccount> account)
    : m_observers(std::make_unique<Observers>())
{
    // The slots hold the wrapper without owning it: the connections end
    // with it. The values read afterwards tell no observer.
    m_accountLoginStateConnection = account->ConnectLoginStateChanged(
        [this](Account::LoginState state) { SetAccountLoginState(state); });
    m_accountLoginState = account->GetLoginState();
    m_accountVisibilityConnection = account->ConnectVisibilityChanged(
        [this](Account::AccountVisibility visibility) { SetAccountVisibility(visibility); });
    m_accountVisibility = account->GetVisibility();
    m_internalAccount = SharedPointerContainer::CreateWithSharedPointer(std::move(account));
}

AccountWrapper::~AccountWrapper()
{
    m_accountLoginStateConnection.disconnect();
    m_accountVisibilityConnection.disconnect();
}

std::shared_ptr<AccountWrapper::IAccount> AccountWrapper::GetAccount() const
{
    return m_internalAccount ? m_internalAccount->Get<IAccount>() : nullptr;
}

void AccountWrapper::SetAccountLoginState(std::int32_t state)
{
    m_accountLoginState = state;
    m_observers->loginStateChanged();
}

void AccountWrapper::SetAccountVisibility(std::int32_t visibility)
{
    m_accountVisibility = visibility;
    m_observers->visibilityChanged();
}

boost::signals2::connection AccountWrapper::ConnectChanged(Property property,
                                                           std::function<void()> slot)
{
    switch (property)
    {
        case Property::AccountVisibility:
            return m_observers->visibilityChanged.connect(std::move(slot));
        case Property::AccountLoginState:
        case Property::AccountLoggedIn:
            break;
    }
    return m_observers->loginStateChanged.connect(std::move(slot));
}

bool AccountWrapper::IsAccountLoggedIn() const
{
    const auto account = GetAccount();
    return account && account->IsLoggedIn();
}

bool AccountWrapper::IsLoggingIn() const
{
    const auto account = GetAccount();
    return account && account->IsLoggingIn();
}

std::wstring AccountWrapper::GetLoginName() const
{
    const auto account = GetAccount();
    return account ? account->GetLoginName() : std::wstring();
}

void AccountWrapper::TryAutoLogin()
{
    TryAutoLoginWithAccountVisibility(Account::Visible);
}

void AccountWrapper::TryAutoLoginWithAccountVisibility(std::int32_t visibility)
{
    const auto account = GetAccount();
    if (!account)
    {
        return;
    }
    auto callback = std::make_shared<
        klguibackend::ResultAndErrorCallback<std::shared_ptr<Account::LoginResult>>>();
    callback->onError = [](const klguibackend::ErrorCode& error)
    {
        klhelper::Log(klhelper::LogFormat(L"The account's automatic sign-in failed: %1% (%2%)") %
                          error.GetCode() % error.GetText(),
                      klhelper::LogLevelWarning);
        // The remembered partner passwords may belong to the account that
        // no longer signs in.
        klgui::PasswordCache::Clear();
    };
    account->TryAutoLogin(callback, static_cast<Account::AccountVisibility>(visibility));
}

void AccountWrapper::EndCurrentSessionAndDeleteToken(bool deleteToken)
{
    const auto account = GetAccount();
    if (account && account->IsLoggedIn())
    {
        account->Logout(
            deleteToken,
            std::make_shared<klguibackend::ResultAndErrorCallback<klguibackend::Success>>());
    }
}

void AccountWrapper::EndCurrentSession()
{
    EndCurrentSessionAndDeleteToken(false);
}

void AccountWrapper::SaveForOneTimeAutologin()
{
    if (const auto account = GetAccount())
    {
        account->SaveForOneTimeAutologin();
    }
}

void AccountWrapper::DeleteLoginSecret(const std::shared_ptr<AccountLoginKeyWrapper>& key)
{
    const auto account = GetAccount();
    const auto loginKey = key ? key->GetAccountLoginKey() : nullptr;
    if (account && loginKey)
    {
        account->DeleteLoginSecret(loginKey);
    }
}

void AccountWrapper::ChangeAccountVisibility(std::int32_t visibility)
{
    if (const auto account = GetAccount())
    {
        account->SetVisibility(
            static_cast<Account::AccountVisibility>(visibility),
            std::make_shared<klguibackend::ResultAndErrorCallback<klguibackend::Success>>());
    }
}
