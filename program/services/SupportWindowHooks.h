#pragma once

#include <functional>
#include <memory>

#include "gui/contacts/login/LoginWithTokenWrapper.h"
#include "gui/edition/mainwindow/MainWindowPHController.h"

namespace klgui
{

// What the application delegate gives the support edition's main window:
// the local user's default name, the partner account's token sign-in over
// the process's contact-list account, the chat with the partner account
// through the process's chat processor, and the delegate's start of the
// temporary contact.

// The partner account's token sign-in over a contact-list account. Main
// thread; the completion runs there, posted by the account, never inside
// LoginAccountWithId unless there is no account at all.
class AccountTokenSignIn : public MainWindowPHController::TokenSignIn
{
public:
    explicit AccountTokenSignIn(std::shared_ptr<klguibackend::Account::IAccount> account);
    ~AccountTokenSignIn() override;

    void LoginAccountWithId(std::uint32_t accountId, const std::wstring& token,
                            std::uint32_t tokenId,
                            std::function<void(bool success)> requestFinished) override;
    bool LoginDidFinish() const override;
    void Shutdown() override;

private:
    LoginWithTokenWrapper m_wrapper;
};

// The hooks for the support edition's main window; `startTemporaryContact`
// is the delegate's start of the temporary contact.
MainWindowPHController::Hooks SupportWindowHooks(std::function<void()> startTemporaryContact);

}  // namespace klgui
