#include "gui/contacts/windows/SignInWindowController.h"

#include <mutex>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/login/AccountLogin.h"
#include "gui/contacts/login/AccountLoginKeyWrapper.h"
#include "gui/contacts/login/AccountLoginOSX.h"
#include "gui/contacts/login/AccountWrapper.h"
#include "gui/contacts/login/TwoFactorAuthCallbackWrapper.h"
#include "gui/contacts/pictures/AccountPictureFile.h"
#include "gui/contacts/windows/CaptionedTextView.h"
#include "gui/mainwindow/boxes/CommonMessageBoxes.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/process/SharedSlot.h"

namespace klgui
{
namespace
{

namespace Account = klguibackend::Account;

// Four fields, three lines of state and the chat's field one below the
// other above the window's button row.
constexpr klplatform::WindowFrame kSignInFrame = {0, 0, 420, 330};

klplatform::SharedSlot<SignInWindowController>& SignInWindowSlot()
{
    static klplatform::SharedSlot<SignInWindowController> slot;
    return slot;
}

struct InstalledServices
{
    std::mutex mutex;
    std::function<SignInWindowServices()> make;
};

InstalledServices& Installed()
{
    static InstalledServices installed;
    return installed;
}

// A whole number of 1 to 9 digits without sign or blanks; none otherwise.
bool ParseDigits(const std::string& text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 9)
    {
        return false;
    }
    std::uint32_t parsed = 0;
    for (const char digit : text)
    {
        if (digit < '0' || digit > '9')
        {
            return false;
        }
        parsed = parsed * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    value = parsed;
    return true;
}

// The picture and colour of the state light: green signed in, yellow on
// the way, red otherwise.
const char* StatePicture(Account::LoginState state)
{
    switch (state)
    {
        case Account::LoggedIn:
            return "connection_state_green";
        case Account::LoggingIn:
        case Account::WaitingForNetwork:
            return "connection_state_yellow";
        case Account::LoggedOut:
        case Account::NoNetwork:
            break;
    }
    return "connection_state_red";
}

const char* StateColour(Account::LoginState state)
{
    switch (state)
    {
        case Account::LoggedIn:
            return "KLColorStausOKColor";
        case Account::LoggingIn:
        case Account::WaitingForNetwork:
            return "KLColorStausTryColor";
        case Account::LoggedOut:
        case Account::NoNetwork:
            break;
    }
    return "KLColorStausFailedColor";
}

// Runs `work` on the sign-in window while it lives.
template <typename Work>
auto WhileAlive(const std::weak_ptr<KLWindowController>& window, Work work)
{
    return [window, work = std::move(work)](auto&&... arguments)
    {
        if (const auto self = window.lock())
        {
            work(static_cast<SignInWindowController&>(*self), arguments...);
        }
    };
}

}  // namespace

std::shared_ptr<SignInWindowController> SignInWindowController::Create(
    SignInWindowServices services)
{
    auto controller = std::make_shared<SignInWindowController>(PrivateTag{}, std::move(services));
    controller->Connect();
    controller->SetUpLogin();
    controller->Refresh();
    return controller;
}

void SignInWindowController::InstallServices(std::function<SignInWindowServices()> make)
{
    std::lock_guard<std::mutex> lock(Installed().mutex);
    Installed().make = std::move(make);
}

void SignInWindowController::ShowShared()
{
    std::function<SignInWindowServices()> make;
    {
        std::lock_guard<std::mutex> lock(Installed().mutex);
        make = Installed().make;
    }
    if (!make)
    {
        klhelper::Log(L"SignInWindowController::ShowShared: no account services installed",
                      klhelper::LogLevelWarning);
        return;
    }
    SignInWindowSlot().GetOrCreate([&make] { return Create(make()); })->ShowWindow();
}

void SignInWindowController::ReleaseShared()
{
    SignInWindowSlot().Set(nullptr);
}

void SignInWindowController::RegisterCommandLine()
{
    klplatform::RegisterWindowCommandVerb("sign-in", "(nothing after it)",
                                          [](const std::string& arguments)
                                          {
                                              if (!arguments.empty())
                                              {
                                                  return klplatform::WindowCommandAnswer{};
                                              }
                                              ShowShared();
                                              return klplatform::WindowCommandAnswer{true, ""};
                                          });
}

SignInWindowController::SignInWindowController(PrivateTag, SignInWindowServices services)
    : KLWindowController(kTitle), m_services(std::move(services))
{
    Build();
}

SignInWindowController::~SignInWindowController()
{
    TwoFactorAuthDialogOSX::RemoveCodeAsker(m_codeAsker);
    // The sign-in under way ends rather than wait for a code nobody can
    // enter any more.
    if (m_pendingCode)
    {
        TwoFactorCompletion completion = std::move(m_pendingCode);
        completion(0, true);
    }
}

void SignInWindowController::Build()
{
    const auto& window = GetWindow();
    window->SetFrame(kSignInFrame);
    const auto stack = AddDialogStack(*window, 8);
    const auto addField = [&stack](const char* name, bool secret)
    {
        auto field = std::make_shared<klplatform::EditableFieldView>(name, secret);
        field->SetLabel(name);
        field->SetPlaceholder(name);
        stack->AddArranged(field, klplatform::ViewAlignment::Fill);
        return field;
    };
    const auto addText = [&stack](const char* caption)
    {
        auto text = std::make_shared<CaptionedTextView>(caption, "");
        stack->AddArranged(text, klplatform::ViewAlignment::Fill);
        return text;
    };

    // Unnamed: the heading prints nothing.
    stack->AddArranged(std::make_shared<klplatform::TextView>("", "Contact-list account",
                                                              klplatform::TextStyle::Headline),
                       klplatform::ViewAlignment::Fill);
    m_nameField = addField(kName, false);
    m_passwordField = addField(kPassword, true);
    m_codeField = addField(kCode, false);
    // The light beside the state, unnamed: the state's line says it.
    const auto stateRow =
        std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 6);
    m_stateLight =
        std::make_shared<klplatform::ImageView>("", StatePicture(Account::LoggedOut), 16, 16);
    m_stateText = std::make_shared<CaptionedTextView>(kState, "");
    stateRow->AddArranged(m_stateLight, klplatform::ViewAlignment::Centre);
    stateRow->AddArranged(m_stateText, klplatform::ViewAlignment::Fill);
    stack->AddArranged(stateRow, klplatform::ViewAlignment::Fill);
    m_visibilityText = addText(kVisibility);
    m_noticeText = addText(kNotice);
    m_noticeText->SetTextColour("KLColorStausFailedColor");
    m_noticeText->SetWraps(true);
    m_chatWithField = addField(kChatWith, false);
    m_chatWithField->SetPlaceholder("Chat with: account ID");

    window->SetInitialFirstResponder(m_nameField);
    window->Center();
}

void SignInWindowController::Connect()
{
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    if (const auto account = m_services.account.lock())
    {
        m_stateConnection = account->ConnectLoginStateChanged(
            WhileAlive(weakSelf,
                       [](SignInWindowController& self, Account::LoginState state)
                       {
                           // A sign-in that ended took its prompt with it: the
                           // login run takes no answer after its outcome.
                           if (state != Account::LoggingIn)
                           {
                               self.m_pendingCode = nullptr;
                           }
                           if (state != Account::LoggedIn)
                           {
                               self.m_visibilityPending = false;
                           }
                           self.Refresh();
                       }));
        m_visibilityConnection = account->ConnectVisibilityChanged(
            WhileAlive(weakSelf, [](SignInWindowController& self, Account::AccountVisibility)
                       { self.Refresh(); }));
    }
}

void SignInWindowController::SetUpLogin()
{
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    m_login = std::make_unique<AccountLogin>();
    if (const auto controller = m_login->GetAccountLoginOSX())
    {
        controller->SetLoginKeyMaker([make = m_services.makeLoginKey](bool)
                                     { return make ? make() : nullptr; });
    }
    // The account is held only while an operation runs: the window holds
    // it weakly.
    m_login->SetLoginSuccessCallback(WhileAlive(weakSelf,
                                                [](SignInWindowController& self)
                                                {
                                                    self.m_login->SetAccount(nullptr);
                                                    self.Refresh();
                                                }));
    m_login->SetLoginFailureCallback(
        WhileAlive(weakSelf,
                   [](SignInWindowController& self, const InterfaceError& error)
                   {
                       self.m_login->SetAccount(nullptr);
                       self.m_pendingCode = nullptr;
                       self.m_error = klhelper::WStringToUtf8(error.recoverySuggestion);
                       if (self.m_error.empty())
                       {
                           self.m_error = "the sign-in failed (" + std::to_string(error.code) + ")";
                       }
                       self.Refresh();
                   }));
    m_login->SetLogoutSuccessCallback(WhileAlive(weakSelf,
                                                 [](SignInWindowController& self)
                                                 {
                                                     self.m_login->SetAccount(nullptr);
                                                     self.Refresh();
                                                 }));
    m_login->SetLogoutFailureCallback(WhileAlive(
        weakSelf,
        [](SignInWindowController& self, const InterfaceError& error)
        {
            self.m_login->SetAccount(nullptr);
            self.Notify("sign-out: " + klhelper::WStringToUtf8(error.recoverySuggestion));
        }));
    // A two-factor challenge asks here while the window is shown.
    m_codeAsker = TwoFactorAuthDialogOSX::InstallCodeAsker(
        [weakSelf](const TwoFactorAuthCallbackWrapper& callback)
        {
            const auto self = weakSelf.lock();
            if (!self || !self->IsVisible())
            {
                return false;
            }
            static_cast<SignInWindowController&>(*self).CodeAsked(
                [callback](std::int32_t code, bool cancelled)
                { callback.InvokeCallbackWithResult(code, cancelled); });
            return true;
        });
}

std::string SignInWindowController::StateText(const Account::IAccount* account) const
{
    if (m_pendingCode)
    {
        return "enter the code";
    }
    if (!account)
    {
        return "no account";
    }
    switch (account->GetLoginState())
    {
        case Account::LoggedIn:
            return "signed in as " + klhelper::WStringToUtf8(account->GetLoginName());
        case Account::LoggingIn:
            return "signing in";
        case Account::WaitingForNetwork:
            return "waiting for the network";
        case Account::NoNetwork:
            return "offline";
        case Account::LoggedOut:
            break;
    }
    return m_error.empty() ? "signed out" : m_error;
}

void SignInWindowController::Refresh()
{
    const auto account = m_services.account.lock();
    const Account::LoginState state = account ? account->GetLoginState() : Account::NoNetwork;
    m_stateText->SetCaptionedText(StateText(account.get()));
    m_stateText->SetTextColour(m_pendingCode ? "KLColorStausTryColor" : StateColour(state));
    m_stateLight->SetPicture(StatePicture(state));
    const bool visible = !account || account->GetVisibility() == Account::Visible;
    m_visibilityText->SetCaptionedText(visible ? "online" : "invisible");
    m_noticeText->SetHidden(m_noticeText->GetCaptionedText().empty());
    RefreshButtons(account.get());
}

void SignInWindowController::RefreshButtons(const Account::IAccount* account)
{
    const Account::LoginState state = account ? account->GetLoginState() : Account::NoNetwork;
    const bool signedIn = state == Account::LoggedIn;
    const bool visible = !account || account->GetVisibility() == Account::Visible;
    const char* switchTitle = visible ? kInvisible : kVisible;
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    const auto action = [&weakSelf](void (SignInWindowController::*method)())
    {
        return [weakSelf, method]
        {
            if (const auto self = weakSelf.lock())
            {
                (static_cast<SignInWindowController&>(*self).*method)();
            }
        };
    };
    const auto& window = GetWindow();
    // The row changes only with the switch's title: setting it prints.
    const std::vector<std::string> titles = {kSignIn, kSignOut, switchTitle, kChat, kPicture};
    if (window->GetButtonTitles() != titles)
    {
        window->SetButtons(
            {{kSignIn, "\r", true, action(&SignInWindowController::SignIn)},
             {kSignOut, "", true, action(&SignInWindowController::SignOut)},
             {switchTitle, "", true, action(&SignInWindowController::SwitchVisibility)},
             {kChat, "", true, action(&SignInWindowController::Chat)},
             {kPicture, "", true, action(&SignInWindowController::ChoosePicture)}});
    }

    std::string signInReason;
    if (!account)
    {
        signInReason = "no account in this program";
    }
    else if (m_pendingCode)
    {
        signInReason = "";
    }
    else if (state == Account::LoggedIn)
    {
        signInReason = "already signed in";
    }
    else if (state == Account::LoggingIn || state == Account::WaitingForNetwork)
    {
        signInReason = "a sign-in is under way";
    }
    else if (state == Account::NoNetwork)
    {
        signInReason = "offline";
    }
    window->SetButtonUnavailable(kSignIn, signInReason);
    window->SetButtonUnavailable(kSignOut, state == Account::LoggedIn ||
                                                   state == Account::LoggingIn ||
                                                   state == Account::WaitingForNetwork
                                               ? ""
                                               : "not signed in");
    window->SetButtonUnavailable(switchTitle, !signedIn             ? "not signed in"
                                              : m_visibilityPending ? "a change is under way"
                                                                    : "");
    // The other title keeps no mark of its own.
    window->SetButtonUnavailable(visible ? kVisible : kInvisible, "");
    window->SetButtonUnavailable(kChat, signedIn ? "" : "not signed in");
    window->SetButtonUnavailable(kPicture, !m_services.uploadPicture
                                               ? "no picture upload in this program"
                                           : !signedIn       ? "not signed in"
                                           : m_uploadPending ? "an upload is under way"
                                                             : "");
}

void SignInWindowController::Notify(std::string notice, bool success)
{
    m_noticeText->SetCaptionedText(std::move(notice));
    m_noticeText->SetTextColour(success ? "KLColorStausOKColor" : "KLColorStausFailedColor");
    Refresh();
}

void SignInWindowController::SignIn()
{
    if (m_pendingCode)
    {
        if (!CompleteCodeFromField())
        {
            Notify("enter the code the service sent");
        }
        return;
    }
    const auto account = m_services.account.lock();
    if (!account || !m_services.makeLoginKey)
    {
        return;
    }
    const std::string name = m_nameField->GetText();
    const std::string password = m_passwordField->GetText();
    if (name.empty() || password.empty())
    {
        Notify("enter the name and the password");
        return;
    }
    m_login->CreateLoginKey(false);
    const std::shared_ptr<AccountLoginKeyWrapper> key = m_login->GetAccountLoginKey();
    if (!key || !key->GetAccountLoginKey())
    {
        Notify("no login key could be made");
        return;
    }
    key->SetLoginName(klhelper::Utf8ToWString(name));
    key->SetPassword(klhelper::Utf8ToWString(password));
    // The account then makes a login token, with which the next start signs
    // in on its own.
    m_login->SetAutoLoginEnabled(true);
    key->SetAccountVisibility(Account::Visible);
    // The password stays only in the key.
    m_passwordField->SetText("");
    m_error.clear();
    m_noticeText->SetCaptionedText("");

    m_login->SetAccount(AccountWrapper::CreateWithAccount(account));
    m_login->Login();
    Refresh();
}

void SignInWindowController::CodeAsked(TwoFactorCompletion completion)
{
    if (m_pendingCode)
    {
        // A second prompt replaces the first, which ends cancelled.
        TwoFactorCompletion previous = std::move(m_pendingCode);
        previous(0, true);
    }
    m_pendingCode = std::move(completion);
    if (!CompleteCodeFromField())
    {
        Refresh();
    }
}

bool SignInWindowController::CompleteCodeFromField()
{
    std::uint32_t code = 0;
    if (!m_pendingCode || !ParseDigits(m_codeField->GetText(), code))
    {
        return false;
    }
    TwoFactorCompletion completion = std::move(m_pendingCode);
    m_pendingCode = nullptr;
    m_codeField->SetText("");
    m_noticeText->SetCaptionedText("");
    Refresh();
    completion(static_cast<std::int32_t>(code), false);
    return true;
}

void SignInWindowController::SignOut()
{
    const auto account = m_services.account.lock();
    if (!account)
    {
        return;
    }
    // The login token goes with the session: the next start asks again.
    m_login->SetAccount(AccountWrapper::CreateWithAccount(account));
    m_login->Logout();
    Refresh();
}

void SignInWindowController::SwitchVisibility()
{
    const auto account = m_services.account.lock();
    if (!account || m_visibilityPending)
    {
        return;
    }
    const Account::AccountVisibility wanted =
        account->GetVisibility() == Account::Visible ? Account::Invisible : Account::Visible;
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    auto callback = std::make_shared<klguibackend::ResultAndErrorCallback<klguibackend::Success>>();
    callback->onResult = WhileAlive(weakSelf,
                                    [](SignInWindowController& self, const klguibackend::Success&)
                                    {
                                        self.m_visibilityPending = false;
                                        self.Refresh();
                                    });
    callback->onError =
        WhileAlive(weakSelf,
                   [](SignInWindowController& self, const klguibackend::ErrorCode& error)
                   {
                       self.m_visibilityPending = false;
                       self.Notify("visibility: " + klhelper::WStringToUtf8(error.GetText()));
                   });
    m_visibilityPending = true;
    account->SetVisibility(wanted, callback);
    Refresh();
}

void SignInWindowController::Chat()
{
    const auto account = m_services.account.lock();
    std::uint32_t accountId = 0;
    if (!ParseDigits(m_chatWithField->GetText(), accountId) || accountId == 0)
    {
        Notify("enter the account ID to chat with");
        return;
    }
    if (account && static_cast<std::uint32_t>(account->GetAccountId()) == accountId)
    {
        Notify("that is your own account");
        return;
    }
    Notify("");
    if (m_services.startChat)
    {
        m_services.startChat(accountId);
    }
}

void SignInWindowController::ChoosePicture()
{
    const auto account = m_services.account.lock();
    if (!m_services.uploadPicture || m_uploadPending || !account || !account->IsLoggedIn())
    {
        return;
    }
    klplatform::OpenPanel::Options options;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = false;
    options.prompt = L"Upload";
    std::vector<std::string> chosen;
    const int answer = klplatform::OpenPanel::Shared().RunModal(options, chosen);
    if (answer == klplatform::OpenPanel::kNobody)
    {
        Notify("picture: nobody could choose a file");
        return;
    }
    if (answer != klplatform::OpenPanel::kOK || chosen.empty())
    {
        Notify("");
        return;
    }
    std::string error;
    const std::optional<klui::Image> picture = ReadAccountPictureFile(chosen.front(), error);
    if (!picture)
    {
        ReportPictureError(error);
        return;
    }
    m_uploadPending = true;
    Notify("uploading the picture", true);
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    m_services.uploadPicture(
        *picture, WhileAlive(weakSelf,
                             [](SignInWindowController& self, bool success,
                                const std::optional<InterfaceError>& failure)
                             {
                                 self.m_uploadPending = false;
                                 if (success)
                                 {
                                     self.Notify("picture uploaded", true);
                                     return;
                                 }
                                 std::wstring text = failure ? failure->description : L"";
                                 if (text.empty() && failure)
                                 {
                                     text = failure->recoverySuggestion;
                                 }
                                 self.ReportPictureError(text.empty()
                                                             ? "the upload failed"
                                                             : klhelper::WStringToUtf8(text));
                             }));
}

void SignInWindowController::ReportPictureError(const std::string& text)
{
    Notify("picture: " + text);
    ShowOkMessageBox(m_boxes, klhelper::Utf8ToWString(text), TranslateStringID(L"IDS_ERROR"), 0, 0);
}

}  // namespace klgui
