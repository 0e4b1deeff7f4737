#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/signals2/connection.hpp>

#include "app/ui/Images.h"
#include "gui/contacts/account/Account.h"
#include "gui/mainwindow/InterfaceError.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "settings/records/MessageBoxHandler.h"

class AccountLogin;

namespace klplatform
{
class EditableFieldView;
class ImageView;
}  // namespace klplatform

namespace klgui
{

class CaptionedTextView;

// What the sign-in window uses outside itself: the product's (Product()) or
// a test's.
struct SignInWindowServices
{
    // The account the window signs in and out; the window holds it weakly.
    std::weak_ptr<klguibackend::Account::IAccount> account;
    // A new login key for a password sign-in (a bound one in the product:
    // the account keeps the login data for the next start).
    std::function<std::shared_ptr<klguibackend::Account::ILoginKey>()> makeLoginKey;
    // Opens a chat with the account of that ID.
    std::function<void(std::uint32_t accountId)> startChat;
    // Uploads the picture as the signed-in account's own; the callback runs
    // once, on the main thread, with the error when it failed. Empty: this
    // program uploads no pictures.
    using UploadFinished =
        std::function<void(bool success, const std::optional<InterfaceError>& error)>;
    std::function<void(const klui::Image& picture, UploadFinished finished)> uploadPicture;
};

// The window "Sign in": the contact-list account's name, password and
// two-factor code, its state and visibility, and a chat with another
// account by its ID.
//
// "Sign in" signs in through the account's login dialog logic
// (AccountLogin) with a new key (name, password, automatic sign-in at the
// next start, shown online); the product's boxes say what the service
// answered (the validation reminder, its errors). While the window is
// shown, a two-factor challenge takes the code from the Code field; with
// the field still empty the State label asks for it and the next "Sign in"
// hands it over (a challenge while no window is shown is cancelled). "Sign
// out" signs out and deletes the login token. The visibility button shows the other visibility
// and switches to it. "Chat" opens a chat with the account ID of "Chat
// with". "Picture…" lets the user choose a JPEG or PNG file in the open
// panel and uploads it as the signed-in account's picture; the Notice
// says how it went, and an error also shows in a box. A button that cannot act in the current state
// is unavailable with its reason. The password leaves the field as soon as it is handed to the key.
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
    static constexpr const char* kChatWith = "Chat with";
    static constexpr const char* kState = "State";
    static constexpr const char* kVisibility = "Visibility";
    static constexpr const char* kNotice = "Notice";
    static constexpr const char* kSignIn = "Sign in";
    static constexpr const char* kSignOut = "Sign out";
    static constexpr const char* kVisible = "Visible";
    static constexpr const char* kInvisible = "Invisible";
    static constexpr const char* kChat = "Chat";
    static constexpr const char* kPicture = "Picture\u2026";

    static std::shared_ptr<SignInWindowController> Create(SignInWindowServices services);
    // What the process's window is made with (the application installs the
    // process's account, bound login keys and the chat processor).
    static void InstallServices(std::function<SignInWindowServices()> make);
    // The process's window, made with the installed services on first use
    // and kept until ReleaseShared (closing only hides it), shown; without
    // services nothing is shown and a warning logged.
    static void ShowShared();
    static void ReleaseShared();
    // The standard-input line "sign-in", which shows the process's window.
    static void RegisterCommandLine();

    struct PrivateTag
    {
    };
    SignInWindowController(PrivateTag, SignInWindowServices services);
    ~SignInWindowController() override;

private:
    using LoginState = klguibackend::Account::LoginState;
    using TwoFactorCompletion = klguibackend::Account::TwoFactorCompletion;

    void Build();
    void Connect();
    // The login dialog logic and the two-factor code asker.
    void SetUpLogin();
    void Refresh();
    void RefreshButtons(const klguibackend::Account::IAccount* account);
    std::string StateText(const klguibackend::Account::IAccount* account) const;

    void SignIn();
    void SignOut();
    void SwitchVisibility();
    void Chat();
    void ChoosePicture();
    // The Notice, and an error box with the same text.
    void ReportPictureError(const std::string& text);
    // The service asks for the two-factor code of the sign-in under way.
    void CodeAsked(TwoFactorCompletion completion);
    // Hands the Code field's number to the waiting prompt; false (and the
    // prompt keeps waiting) when the field holds none.
    bool CompleteCodeFromField();
    // The Notice in the colour of a failure, or of a success.
    void Notify(std::string notice, bool success = false);

    const SignInWindowServices m_services;
    std::unique_ptr<AccountLogin> m_login;
    // The number of this window's two-factor code asker; 0 before it has one.
    int m_codeAsker = 0;
    boost::signals2::scoped_connection m_stateConnection;
    boost::signals2::scoped_connection m_visibilityConnection;

    std::shared_ptr<klplatform::ImageView> m_stateLight;
    std::shared_ptr<klplatform::EditableFieldView> m_nameField;
    std::shared_ptr<klplatform::EditableFieldView> m_passwordField;
    std::shared_ptr<klplatform::EditableFieldView> m_codeField;
    std::shared_ptr<CaptionedTextView> m_stateText;
    std::shared_ptr<CaptionedTextView> m_visibilityText;
    std::shared_ptr<CaptionedTextView> m_noticeText;
    std::shared_ptr<klplatform::EditableFieldView> m_chatWithField;

    // Main thread only.
    // The last sign-in's error text, until the next sign-in starts.
    std::string m_error;
    // The prompt's completion while the code is asked for.
    TwoFactorCompletion m_pendingCode;
    bool m_visibilityPending = false;
    bool m_uploadPending = false;
    // The picture's error boxes; they close with the window.
    klshared::CKLMessageBoxHandler m_boxes;
};

}  // namespace klgui
