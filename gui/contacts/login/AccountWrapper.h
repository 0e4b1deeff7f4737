#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "app/boxes/SharedPointerContainer.h"
#include "gui/contacts/account/Account.h"

class AccountLoginKeyWrapper;

// The interface's face of the signed-in contact-list account: its login
// state and visibility mirrored as observable values, so that observers
// follow sign-in and sign-out without connecting to the backend, and the
// account operations the interface needs.
//
// The two mirrored values change only through the account's signals and
// the setters; each change (also to an equal value) tells the value's
// observers, and every change of the login state tells the observers of
// "accountLoggedIn" too. The values read at construction tell nobody.
//
// Threads: main thread, where the account raises its signals and calls its
// callbacks. The account's signals hold the wrapper without owning it; the
// connections end with the wrapper. An observer may not release the
// wrapper.
class AccountWrapper
{
public:
    using IAccount = klguibackend::Account::IAccount;

    // What an observer follows.
    enum class Property
    {
        AccountLoginState,
        AccountVisibility,
        // Changes with the login state.
        AccountLoggedIn
    };

    // Over a new account of the backend's factory, as the program makes its
    // own: delivering on the main thread, telling the contact-list root.
    static std::shared_ptr<AccountWrapper> Create();
    // Over the account; empty for an empty account.
    static std::shared_ptr<AccountWrapper> CreateWithAccount(std::shared_ptr<IAccount> account);

    struct PrivateTag
    {
    };
    AccountWrapper(PrivateTag, std::shared_ptr<IAccount> account);
    ~AccountWrapper();
    AccountWrapper(const AccountWrapper&) = delete;
    AccountWrapper& operator=(const AccountWrapper&) = delete;

    std::shared_ptr<SharedPointerContainer> GetInternalAccount() const { return m_internalAccount; }
    // The boxed account; empty without a box.
    std::shared_ptr<IAccount> GetAccount() const;

    std::int32_t GetAccountLoginState() const { return m_accountLoginState; }
    void SetAccountLoginState(std::int32_t state);
    std::int32_t GetAccountVisibility() const { return m_accountVisibility; }
    void SetAccountVisibility(std::int32_t visibility);
    // The slot runs after each change of the property.
    boost::signals2::connection ConnectChanged(Property property, std::function<void()> slot);

    // The account's own answers; false without an account.
    bool IsAccountLoggedIn() const;
    bool IsLoggingIn() const;
    // Empty while not signed in and without an account.
    std::wstring GetLoginName() const;

    // Signs in with the stored login data when they ask for it; a failure
    // forgets the passwords the outgoing connections remembered.
    void TryAutoLogin();
    void TryAutoLoginWithAccountVisibility(std::int32_t visibility);
    // Signs out when signed in; `deleteToken` also deletes the stored login
    // token.
    void EndCurrentSessionAndDeleteToken(bool deleteToken);
    void EndCurrentSession();
    void SaveForOneTimeAutologin();
    // Nothing for an empty wrapper or one without a key.
    void DeleteLoginSecret(const std::shared_ptr<AccountLoginKeyWrapper>& key);
    void ChangeAccountVisibility(std::int32_t visibility);

private:
    struct Observers;

    std::unique_ptr<Observers> m_observers;
    std::int32_t m_accountLoginState = 0;
    std::int32_t m_accountVisibility = 0;
    boost::signals2::scoped_connection m_accountLoginStateConnection;
    boost::signals2::scoped_connection m_accountVisibilityConnection;
    std::shared_ptr<SharedPointerContainer> m_internalAccount;
};
