#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "gui/contacts/account/Account.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{

// The interface's side of signing the contact-list account in and out: it
// holds the account and the login key to sign in with, starts the sign-in
// and the sign-out, answers the outcome with the product's boxes (the
// e-mail validation reminder, the server's error texts) and hands the
// two-factor challenges of its keys to the two-factor dialog. Subclasses
// hear the outcome through the hooks.
//
// Boxes:
// - a sign-in whose result carries a number above 0 (the days left to
//   validate the e-mail address): the reminder "IDS_BUDDY_SERVERERROR_33"
//   with the buttons resend and ignore; the sign-in succeeds all the same;
// - a sign-in refused by the server with 34: its text with resend and
//   close; with any other code its text in an OK box, none when it is empty;
// - a local failure: no box;
// - a failed sign-out: an OK box with the text, also an empty one.
// "Resend" opens the console's validation page. The boxes are registered
// with this object's handler and close when it goes.
//
// Threads: main thread. The account delivers its results, errors, signals
// and two-factor challenges there. Always owned by a shared pointer. The
// operations' callbacks and the signal slots hold it weakly: what arrives
// after it went is dropped. A challenge of one of its keys that arrives
// after it went is answered as cancelled.
class AccountLoginGUI : public std::enable_shared_from_this<AccountLoginGUI>
{
public:
    using IAccount = klguibackend::Account::IAccount;
    using ILoginKey = klguibackend::Account::ILoginKey;
    // Makes the key of CreateLoginKey from its flag (detached or bound).
    using LoginKeyMaker = std::function<std::shared_ptr<ILoginKey>(bool detached)>;

    AccountLoginGUI();
    virtual ~AccountLoginGUI();
    AccountLoginGUI(const AccountLoginGUI&) = delete;
    AccountLoginGUI& operator=(const AccountLoginGUI&) = delete;

    // Replaces the account and follows its login state and visibility (the
    // two hooks); empty follows nothing.
    void SetAccount(std::shared_ptr<IAccount> account);
    void SetLoginKey(std::shared_ptr<ILoginKey> key);
    // A new key in place of the held one: its two-factor challenges reach
    // the two-factor dialog, and it shows the account visible once signed
    // in. Empty when the maker made none.
    std::shared_ptr<ILoginKey> CreateLoginKey(bool detached);
    // Where CreateLoginKey takes its keys; the backend's CreateLoginKey
    // unless set.
    void SetLoginKeyMaker(LoginKeyMaker maker);

    // Signs in with the held key; without an account or a key it fails at
    // once as a local failure (no box).
    void Login();
    // Signs out and deletes the login token.
    void Logout();

    // The same shared constant for every controller; its value is 0.
    virtual std::shared_ptr<const std::uint64_t> GetIdentifier() const;

    // The console's validation page in the interface's language; empty when
    // the console's address cannot be formed.
    static std::wstring GetValidationMailUrl();

protected:
    virtual void OnLoginStateChanged(klguibackend::Account::LoginState /*state*/) {}
    virtual void OnAccountVisibilityChanged(klguibackend::Account::AccountVisibility /*visibility*/)
    {
    }
    virtual void OnLoginSucceeded() {}
    virtual void OnLoginFailed(const klguibackend::ErrorCode& /*error*/) {}
    virtual void OnLogoutSucceeded() {}
    virtual void OnLogoutFailed(const klguibackend::ErrorCode& /*error*/) {}
    virtual void OnTfaChallenge() {}
    virtual void OnTfaAnsweredWithFlag() {}
    virtual void OnTfaAnswered() {}

private:
    void HandleLoginResult(const std::shared_ptr<klguibackend::Account::LoginResult>& result);
    void HandleLoginError(const klguibackend::ErrorCode& error);
    void HandleLogoutError(const klguibackend::ErrorCode& error);
    void HandleTFAChallenge(klguibackend::Account::TwoFactorCompletion responder);
    // A box with "resend" first (opens the validation page) and the second
    // button, shown without blocking.
    void ShowResendBox(const std::wstring& title, const std::wstring& message,
                       const wchar_t* secondButtonId);

    std::shared_ptr<IAccount> m_account;
    std::shared_ptr<ILoginKey> m_loginKey;
    boost::signals2::scoped_connection m_loginStateConnection;
    boost::signals2::scoped_connection m_visibilityConnection;
    LoginKeyMaker m_makeLoginKey;
    klshared::CKLMessageBoxHandler m_boxes;
};

}  // namespace klgui
