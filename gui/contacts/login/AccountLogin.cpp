#include "gui/contacts/login/AccountLogin.h"

#include <utility>

#include "gui/contacts/login/AccountLoginKeyWrapper.h"
#include "gui/contacts/login/AccountLoginOSX.h"
#include "gui/contacts/login/AccountWrapper.h"

AccountLogin::AccountLogin()
    : m_internalAccountLogin(SharedPointerContainer::CreateWithSharedPointer(
          std::make_shared<klgui::AccountLoginOSX>(this)))
{
}

AccountLogin::~AccountLogin()
{
    m_loginSuccessCallback = nullptr;
    m_loginFailureCallback = nullptr;
    m_logoutSuccessCallback = nullptr;
    m_logoutFailureCallback = nullptr;
    // A two-factor continuation may keep the controller beyond this object:
    // it must not reach back here any more.
    if (const auto controller = GetAccountLoginOSX())
    {
        controller->DetachOwner();
    }
}

std::shared_ptr<klgui::AccountLoginOSX> AccountLogin::GetAccountLoginOSX() const
{
    return m_internalAccountLogin ? m_internalAccountLogin->Get<klgui::AccountLoginOSX>() : nullptr;
}

void AccountLogin::SetAccount(std::shared_ptr<AccountWrapper> account)
{
    m_account = std::move(account);
    if (const auto controller = GetAccountLoginOSX())
    {
        controller->SetAccount(m_account ? m_account->GetAccount() : nullptr);
    }
}

void AccountLogin::SetAccountLoginKey(std::shared_ptr<AccountLoginKeyWrapper> key)
{
    m_accountLoginKey = std::move(key);
    if (const auto controller = GetAccountLoginOSX())
    {
        controller->SetLoginKey(m_accountLoginKey ? m_accountLoginKey->GetAccountLoginKey()
                                                  : nullptr);
    }
}

void AccountLogin::SetLoginSuccessCallback(SuccessCallback callback)
{
    m_loginSuccessCallback = std::move(callback);
}

void AccountLogin::SetLoginFailureCallback(FailureCallback callback)
{
    m_loginFailureCallback = std::move(callback);
}

void AccountLogin::SetLogoutSuccessCallback(SuccessCallback callback)
{
    m_logoutSuccessCallback = std::move(callback);
}

void AccountLogin::SetLogoutFailureCallback(FailureCallback callback)
{
    m_logoutFailureCallback = std::move(callback);
}

void AccountLogin::Login()
{
    if (const auto controller = GetAccountLoginOSX())
    {
        controller->Login();
    }
}

void AccountLogin::Logout()
{
    if (const auto controller = GetAccountLoginOSX())
    {
        controller->Logout();
    }
}

void AccountLogin::SetAutoLoginEnabled(bool enabled)
{
    if (m_accountLoginKey)
    {
        m_accountLoginKey->SetAutoLoginEnabled(enabled);
    }
}

void AccountLogin::CreateLoginKey(bool detached)
{
    const auto controller = GetAccountLoginOSX();
    if (!controller)
    {
        return;
    }
    // Through the setter, which hands the same key back to the controller.
    SetAccountLoginKey(
        std::make_shared<AccountLoginKeyWrapper>(controller->CreateLoginKey(detached)));
}
