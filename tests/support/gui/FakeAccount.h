#pragma once

// An account for tests of what listens to it: the test sets its state and
// visibility, which raise the signals at once, and reads what was asked of
// it. Nothing is sent.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "gui/contacts/account/Account.h"

namespace kltest
{

class FakeAccount : public klguibackend::Account::IAccount
{
public:
    using LoginState = klguibackend::Account::LoginState;
    using AccountVisibility = klguibackend::Account::AccountVisibility;

    // --- The test's side.
    void SetLoginState(LoginState state, std::int32_t accountId = 0, std::wstring name = L"")
    {
        m_accountId = accountId;
        m_loginName = std::move(name);
        if (state == m_state)
        {
            return;
        }
        m_state = state;
        m_stateChanged(state);
    }
    void SetVisibilityNow(AccountVisibility visibility)
    {
        m_visibility = visibility;
        m_visibilityChanged(visibility);
    }
    // What the operations were asked, in order ("Login", "Logout", …).
    std::vector<std::string> calls;
    std::shared_ptr<klguibackend::Account::ILoginKey> lastKey;
    klguibackend::Account::LoginCallback lastLoginCallback;
    klguibackend::Account::SuccessCallback lastSuccessCallback;
    AccountVisibility requestedVisibility = klguibackend::Account::Visible;

    // --- The account.
    boost::signals2::connection ConnectLoginStateChanged(
        std::function<void(LoginState)> slot) override
    {
        return m_stateChanged.connect(std::move(slot));
    }
    boost::signals2::connection ConnectVisibilityChanged(
        std::function<void(AccountVisibility)> slot) override
    {
        return m_visibilityChanged.connect(std::move(slot));
    }
    LoginState GetLoginState() const override { return m_state; }
    std::int32_t GetAccountId() const override { return IsLoggedIn() ? m_accountId : 0; }
    std::wstring GetLoginName() const override
    {
        return IsLoggedIn() ? m_loginName : std::wstring();
    }
    bool IsLoggedIn() const override { return m_state == klguibackend::Account::LoggedIn; }
    bool IsLoggingIn() const override { return m_state == klguibackend::Account::LoggingIn; }
    void SetVisibility(AccountVisibility visibility,
                       klguibackend::Account::SuccessCallback callback) override
    {
        calls.push_back("SetVisibility");
        requestedVisibility = visibility;
        lastSuccessCallback = std::move(callback);
    }
    AccountVisibility GetVisibility() const override { return m_visibility; }
    void SaveForOneTimeAutologin() override { calls.push_back("SaveForOneTimeAutologin"); }
    void TryAutoLogin(klguibackend::Account::LoginCallback callback, AccountVisibility) override
    {
        calls.push_back("TryAutoLogin");
        lastLoginCallback = std::move(callback);
    }
    void Login(std::shared_ptr<klguibackend::Account::ILoginKey> key,
               klguibackend::Account::LoginCallback callback) override
    {
        calls.push_back("Login");
        lastKey = std::move(key);
        lastLoginCallback = std::move(callback);
    }
    void Logout(bool, klguibackend::Account::SuccessCallback callback) override
    {
        calls.push_back("Logout");
        lastSuccessCallback = std::move(callback);
    }
    void DeleteLoginSecret(std::shared_ptr<klguibackend::Account::ILoginKey>) override
    {
        calls.push_back("DeleteLoginSecret");
    }
    bool IsLoginKeyDetached() const override { return true; }
    void CreateLoginToken(klguibackend::Account::LoginTokenCallback) override
    {
        calls.push_back("CreateLoginToken");
    }
    void ChangePassword(const std::wstring&, const std::wstring&,
                        klguibackend::Account::SuccessCallback) override
    {
        calls.push_back("ChangePassword");
    }
    void Shutdown() override
    {
        m_stateChanged.disconnect_all_slots();
        m_visibilityChanged.disconnect_all_slots();
    }

private:
    LoginState m_state = klguibackend::Account::LoggedOut;
    AccountVisibility m_visibility = klguibackend::Account::Visible;
    std::int32_t m_accountId = 0;
    std::wstring m_loginName;
    boost::signals2::signal<void(LoginState)> m_stateChanged;
    boost::signals2::signal<void(AccountVisibility)> m_visibilityChanged;
};

}  // namespace kltest
