#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "gui/contacts/account/Account.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"

class AccountLogin;

namespace klplatform
{
class EditableFieldView;
class TextView;
}  // namespace klplatform

namespace klgui
{

// What the sign-in window uses outside itself: the product's (Product()) or
// a test's.
struct SignInWindowServices
{
    // The account the window signs in; the window holds it weakly.
    std::weak_ptr<klguibackend::Account::IAccount> account;
    // A new login key for a password sign-in (a bound one in the product:
    // the account keeps the login data for the next start).
    std::function<std::shared_ptr<klguibackend::Account::ILoginKey>()> makeLoginKey;
    // Shows the signed-in account (the contacts window): after this
    // window's sign-in, and instead of this window while signed in.
    std::function<void()> showAccount;
};

// The dialog "Sign in" of the contact-list account: its name and password,
// and the two-factor code once the service asks for it, above Cancel and
// the default button "Sign in".
//
// "Sign in" signs in through the account's login dialog logic
// (AccountLogin) with a new key (name, password, automatic sign-in at the
// next start, shown online); the product's boxes say what the service
// answered (the validation reminder, its errors) and the Notice says what
// goes on (signing in, the error). A two-factor challenge while the window
// is shown shows the Code field and takes the code typed there; with the
// field still empty the Notice asks for it and the next "Sign in" hands it
// over (a challenge while no window is shown is cancelled). Once signed in
// the dialog closes and the account is shown where its state, visibility
// and sign-out live (SignInWindowServices::showAccount). "Sign in" that
// cannot act is unavailable with its reason. The password leaves the field
// as soon as it is handed to the key. Cancel, Escape and the title bar's
// close button cancel a code prompt still waiting and close the dialog.
//
// Threads: made, shown, acted on and closed on the main thread, where the
// account's signals, results and the two-factor prompt arrive. Always owned
// by a shared pointer; the account's callbacks hold it weakly. A code prompt
// still waiting when the window goes is cancelled.
class SignInWindowController : public KLWindowController
{
public:
    static constexpr const char* kTitle = "Sign in";
    static constexpr const char* kName = "Name";
    static constexpr const char* kPassword = "Password";
    static constexpr const char* kCode = "Code";
    static constexpr const char* kNotice = "Notice";
    static constexpr const char* kSignIn = "Sign in";
    static constexpr const char* kCancel = "Cancel";

    static std::shared_ptr<SignInWindowController> Create(SignInWindowServices services);
    // What the process's window is made with (the application installs the
    // process's account, bound login keys and the contacts window).
    static void InstallServices(std::function<SignInWindowServices()> make);
    // The process's window, made with the installed services on first use
    // and kept until ReleaseShared (closing only hides it), shown; while
    // signed in the account is shown instead; without services nothing is
    // shown and a warning logged.
    static void ShowShared();
    static void ReleaseShared();
    // The standard-input line "sign-in", which shows the process's window.
    static void RegisterCommandLine();

    struct PrivateTag
    {
    };
    SignInWindowController(PrivateTag, SignInWindowServices services);
    ~SignInWindowController() override;

protected:
    // The title bar's close button cancels, as Cancel does.
    void CloseButtonPressed() override { Cancel(); }

private:
    using LoginState = klguibackend::Account::LoginState;
    using TwoFactorCompletion = klguibackend::Account::TwoFactorCompletion;

    void Build();
    void Connect();
    // The login dialog logic and the two-factor code asker.
    void SetUpLogin();
    void Refresh();
    // Shown: this dialog, or the account while it is signed in.
    void ShowOrShowAccount();

    void SignIn();
    void Cancel();
    // The sign-in succeeded: the dialog gives way to the account.
    void SignedIn();
    // The service asks for the two-factor code of the sign-in under way.
    void CodeAsked(TwoFactorCompletion completion);
    // Hands the Code field's number to the waiting prompt; false (and the
    // prompt keeps waiting) when the field holds none.
    bool CompleteCodeFromField();
    // Ends a code prompt still waiting as cancelled.
    void CancelPendingCode();
    // The Notice in the colour of a failure, else of a sign-in on its way.
    void Notify(std::string notice, bool failure = true);

    const SignInWindowServices m_services;
    std::unique_ptr<AccountLogin> m_login;
    // The number of this window's two-factor code asker; 0 before it has one.
    int m_codeAsker = 0;
    boost::signals2::scoped_connection m_stateConnection;

    std::shared_ptr<klplatform::EditableFieldView> m_nameField;
    std::shared_ptr<klplatform::EditableFieldView> m_passwordField;
    std::shared_ptr<klplatform::TextView> m_codeCaption;
    std::shared_ptr<klplatform::EditableFieldView> m_codeField;
    std::shared_ptr<klplatform::TextView> m_noticeText;

    // Main thread only.
    // The last sign-in's error text, until the next sign-in starts.
    std::string m_error;
    // The prompt's completion while the code is asked for.
    TwoFactorCompletion m_pendingCode;
};

}  // namespace klgui
