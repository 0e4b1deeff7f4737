#include "gui/contacts/windows/SignInWindowController.h"

#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/login/AccountLogin.h"
#include "gui/contacts/login/AccountLoginKeyWrapper.h"
#include "gui/contacts/login/AccountLoginOSX.h"
#include "gui/contacts/login/AccountWrapper.h"
#include "gui/contacts/login/TwoFactorAuthCallbackWrapper.h"
#include "gui/contacts/windows/TypedDigits.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/process/SharedSlot.h"

namespace klgui
{
namespace
{

namespace Account = klguibackend::Account;

// The heading, three fields with their captions and the notice one below
// the other above the window's button row.
constexpr klplatform::WindowFrame kSignInFrame = {0, 0, 400, 320};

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
    SignInWindowSlot().GetOrCreate([&make] { return Create(make()); })->ShowOrShowAccount();
}

void SignInWindowController::ShowOrShowAccount()
{
    const auto account = m_services.account.lock();
    if (account && account->GetLoginState() == Account::LoggedIn && m_services.showAccount)
    {
        m_services.showAccount();
        return;
    }
    ShowWindow();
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
    CancelPendingCode();
}

void SignInWindowController::Build()
{
    const auto& window = GetWindow();
    window->SetFrame(kSignInFrame);
    const auto stack = AddDialogStack(*window, 6);
    // Each field below its caption (unnamed: the field prints).
    const auto addField = [&stack](const char* name, bool secret, const char* placeholder)
    {
        auto caption = std::make_shared<klplatform::TextView>("", name);
        auto field = std::make_shared<klplatform::EditableFieldView>(name, secret);
        field->SetLabel(name);
        field->SetPlaceholder(placeholder);
        stack->AddArranged(caption, klplatform::ViewAlignment::Leading);
        stack->AddArranged(field, klplatform::ViewAlignment::Fill);
        return std::make_pair(caption, field);
    };

    // Unnamed: the heading prints nothing.
    stack->AddArranged(
        std::make_shared<klplatform::TextView>("", "Sign in to your contact-list account",
                                               klplatform::TextStyle::Headline),
        klplatform::ViewAlignment::Fill);
    m_nameField = addField(kName, false, "name@example.com").second;
    m_passwordField = addField(kPassword, true, kPassword).second;
    // The code only while the service asks for it.
    std::tie(m_codeCaption, m_codeField) = addField(kCode, false, "the code the service sent");
    m_codeCaption->SetHidden(true);
    m_codeField->SetHidden(true);
    m_noticeText = std::make_shared<klplatform::TextView>(kNotice);
    m_noticeText->SetWraps(true);
    m_noticeText->SetHidden(true);
    stack->AddArranged(m_noticeText, klplatform::ViewAlignment::Fill);

    window->SetInitialFirstResponder(m_nameField);
    window->Center();
}

void SignInWindowController::Connect()
{
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    const auto action = [weakSelf](void (SignInWindowController::*method)())
    {
        return [weakSelf, method]
        {
            if (const auto self = weakSelf.lock())
            {
                (static_cast<SignInWindowController&>(*self).*method)();
            }
        };
    };
    GetWindow()->SetButtons({{kCancel, "\x1b", true, action(&SignInWindowController::Cancel)},
                             {kSignIn, "\r", true, action(&SignInWindowController::SignIn)}});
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
                           // Signed in meanwhile, by this dialog or by the
                           // token of an automatic sign-in that was still
                           // under way when the dialog opened: the dialog
                           // gives way to the account at once.
                           if (state == Account::LoggedIn && self.IsVisible())
                           {
                               self.SignedIn();
                               return;
                           }
                           self.Refresh();
                       }));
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
    m_login->SetLoginSuccessCallback(
        WhileAlive(weakSelf, [](SignInWindowController& self) { self.SignedIn(); }));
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

void SignInWindowController::Refresh()
{
    const auto account = m_services.account.lock();
    const Account::LoginState state = account ? account->GetLoginState() : Account::NoNetwork;
    const bool underWay = state == Account::LoggingIn || state == Account::WaitingForNetwork;
    m_codeCaption->SetHidden(!m_pendingCode);
    m_codeField->SetHidden(!m_pendingCode);
    if (m_pendingCode)
    {
        Notify("Enter the code the service sent.", false);
    }
    else if (!m_error.empty())
    {
        Notify(m_error);
    }
    else if (underWay)
    {
        Notify(state == Account::WaitingForNetwork ? "Waiting for the network\u2026"
                                                   : "Signing in\u2026",
               false);
    }
    else if (m_noticeText->GetTextColour() != "KLColorStausFailedColor")
    {
        // A sign-in's own notice goes with it; a refusal of the entry stays.
        Notify("");
    }

    std::string reason;
    if (!account)
    {
        reason = "no account in this program";
    }
    else if (m_pendingCode)
    {
        reason = "";
    }
    else if (state == Account::LoggedIn)
    {
        reason = "already signed in";
    }
    else if (underWay)
    {
        reason = "a sign-in is under way";
    }
    else if (state == Account::NoNetwork)
    {
        reason = "offline";
    }
    GetWindow()->SetButtonUnavailable(kSignIn, reason);
}

void SignInWindowController::Notify(std::string notice, bool failure)
{
    m_noticeText->SetTextColour(failure ? "KLColorStausFailedColor" : "KLColorStausTryColor");
    m_noticeText->SetText(std::move(notice));
    m_noticeText->SetHidden(m_noticeText->GetText().empty());
}

void SignInWindowController::SignIn()
{
    if (m_pendingCode)
    {
        CompleteCodeFromField();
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
        Notify("Enter the name and the password.");
        return;
    }
    m_login->CreateLoginKey(false);
    const std::shared_ptr<AccountLoginKeyWrapper> key = m_login->GetAccountLoginKey();
    if (!key || !key->GetAccountLoginKey())
    {
        Notify("No login key could be made.");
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
    Notify("");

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
    if (!m_pendingCode || !ParseTypedDigits(m_codeField->GetText(), code))
    {
        return false;
    }
    TwoFactorCompletion completion = std::move(m_pendingCode);
    m_pendingCode = nullptr;
    m_codeField->SetText("");
    Refresh();
    completion(static_cast<std::int32_t>(code), false);
    return true;
}

void SignInWindowController::CancelPendingCode()
{
    if (m_pendingCode)
    {
        TwoFactorCompletion completion = std::move(m_pendingCode);
        m_pendingCode = nullptr;
        completion(0, true);
    }
}

void SignInWindowController::Cancel()
{
    CancelPendingCode();
    m_passwordField->SetText("");
    m_codeField->SetText("");
    Close();
    Refresh();
}

void SignInWindowController::SignedIn()
{
    m_login->SetAccount(nullptr);
    m_error.clear();
    Refresh();
    // Shown only after this window's own sign-in: one at the next start
    // signs in with its token and shows nothing.
    if (IsVisible())
    {
        Close();
        if (m_services.showAccount)
        {
            m_services.showAccount();
        }
    }
}

}  // namespace klgui
