#pragma once

#include "gui/contacts/login/AccountLoginGUI.h"
#include "gui/mainwindow/InterfaceError.h"

class AccountLogin;

namespace klgui
{

// The error domain of the account's sign-in and sign-out failures.
constexpr const char* kAccountErrorDomain = "com.kolmarinth.accountError";

// The failure as the interface's callers see it: the account's domain, the
// error's code, and its text as the recovery suggestion.
InterfaceError MakeAccountError(const klguibackend::ErrorCode& error);

// The sign-in controller of one AccountLogin: it hands the outcome to the
// owner's callbacks (a failure as an InterfaceError of
// kAccountErrorDomain); a callback that is not set is skipped.
//
// Threads: main thread, as its base. The owner does not own it alone (a
// waiting two-factor continuation keeps it too), so the owner detaches
// itself when it goes: later outcomes reach nobody.
class AccountLoginOSX : public AccountLoginGUI
{
public:
    explicit AccountLoginOSX(::AccountLogin* owner) : m_owner(owner) {}

    void DetachOwner() { m_owner = nullptr; }

protected:
    void OnLoginSucceeded() override;
    void OnLoginFailed(const klguibackend::ErrorCode& error) override;
    void OnLogoutSucceeded() override;
    void OnLogoutFailed(const klguibackend::ErrorCode& error) override;

private:
    ::AccountLogin* m_owner;
};

}  // namespace klgui
