#pragma once

#include <functional>
#include <memory>

#include "app/boxes/SharedPointerContainer.h"
#include "gui/mainwindow/InterfaceError.h"

class AccountWrapper;
class AccountLoginKeyWrapper;

namespace klgui
{
class AccountLoginOSX;
}

// Signs the contact-list account in and out for interface code that does
// not touch the backend: it is given the account and a login key (or makes
// one), its four callbacks are set, and Login or Logout starts; the outcome
// arrives through the callbacks, a failure as an InterfaceError of the
// domain "com.kolmarinth.accountError" with the backend's code and its text
// as the recovery suggestion. It owns its controller (AccountLoginOSX),
// whose boxes say what went wrong (see AccountLoginGUI).
//
// Threads: main thread, where the outcome arrives. A callback may release
// the AccountLogin; after it went nothing is called back.
class AccountLogin
{
public:
    using SuccessCallback = std::function<void()>;
    using FailureCallback = std::function<void(const klgui::InterfaceError& error)>;

    AccountLogin();
    ~AccountLogin();
    AccountLogin(const AccountLogin&) = delete;
    AccountLogin& operator=(const AccountLogin&) = delete;

    std::shared_ptr<AccountWrapper> GetAccount() const { return m_account; }
    // Hands the wrapper's account (none for empty) to the controller.
    void SetAccount(std::shared_ptr<AccountWrapper> account);
    std::shared_ptr<AccountLoginKeyWrapper> GetAccountLoginKey() const { return m_accountLoginKey; }
    // Hands the wrapper's key (none for empty) to the controller.
    void SetAccountLoginKey(std::shared_ptr<AccountLoginKeyWrapper> key);

    std::shared_ptr<SharedPointerContainer> GetInternalAccountLogin() const
    {
        return m_internalAccountLogin;
    }
    // The controller inside the box; empty without one.
    std::shared_ptr<klgui::AccountLoginOSX> GetAccountLoginOSX() const;

    void SetLoginSuccessCallback(SuccessCallback callback);
    void SetLoginFailureCallback(FailureCallback callback);
    void SetLogoutSuccessCallback(SuccessCallback callback);
    void SetLogoutFailureCallback(FailureCallback callback);
    SuccessCallback GetLoginSuccessCallback() const { return m_loginSuccessCallback; }
    FailureCallback GetLoginFailureCallback() const { return m_loginFailureCallback; }
    SuccessCallback GetLogoutSuccessCallback() const { return m_logoutSuccessCallback; }
    FailureCallback GetLogoutFailureCallback() const { return m_logoutFailureCallback; }

    void Login();
    void Logout();
    // Forwarded to the current login key.
    void SetAutoLoginEnabled(bool enabled);
    // Has the controller make a new key for the flag (detached or bound),
    // shown visible once signed in, and takes it as the login key.
    void CreateLoginKey(bool detached);

private:
    std::shared_ptr<AccountWrapper> m_account;
    std::shared_ptr<AccountLoginKeyWrapper> m_accountLoginKey;
    std::shared_ptr<SharedPointerContainer> m_internalAccountLogin;
    SuccessCallback m_loginSuccessCallback;
    FailureCallback m_loginFailureCallback;
    SuccessCallback m_logoutSuccessCallback;
    FailureCallback m_logoutFailureCallback;
};
