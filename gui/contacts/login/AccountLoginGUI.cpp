#include "gui/contacts/login/AccountLoginGUI.h"

#include <exception>
#include <utility>

#include <boost/format.hpp>

#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "gui/client/window/comment/ConsoleUrl.h"
#include "gui/contacts/login/TwoFactorAuthCallbackWrapper.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/CommonMessageBoxes.h"

namespace klgui
{
namespace
{

namespace Account = klguibackend::Account;
using klguibackend::ErrorCode;

// The server refuses a sign-in of an account whose e-mail address is not
// validated yet.
constexpr int kNotValidatedError = 34;

// Runs `work` on the controller while it lives.
template <typename Work>
auto WhileControllerAlive(const std::weak_ptr<AccountLoginGUI>& controller, Work work)
{
    return [controller, work = std::move(work)](const auto& value)
    {
        if (const auto self = controller.lock())
        {
            work(*self, value);
        }
    };
}

// "%1%" the days left, "%2%" the resend button's title; the pattern as it
// is when it does not take them.
std::wstring ReminderText(std::int32_t days, const std::wstring& resendTitle)
{
    const std::wstring pattern = TranslateStringID(L"IDS_BUDDY_SERVERERROR_33");
    try
    {
        return (boost::wformat(pattern) % days % resendTitle).str();
    }
    catch (const std::exception&)
    {
        klhelper::Log(L"AccountLoginGUI: the validation reminder's text takes no number",
                      klhelper::LogLevelWarning);
        return pattern;
    }
}

void OpenValidationPage()
{
    const std::wstring url = AccountLoginGUI::GetValidationMailUrl();
    if (url.empty() || !klhelper::OpenURL(url))
    {
        klhelper::Log(klhelper::LogFormat(L"AccountLoginGUI: the validation page '%1%' "
                                          L"could not be opened") %
                          url,
                      klhelper::LogLevelWarning);
    }
}

}  // namespace

AccountLoginGUI::AccountLoginGUI() = default;

AccountLoginGUI::~AccountLoginGUI() = default;

void AccountLoginGUI::SetAccount(std::shared_ptr<IAccount> account)
{
    m_loginStateConnection.disconnect();
    m_visibilityConnection.disconnect();
    m_account = std::move(account);
    if (!m_account)
    {
        return;
    }
    const std::weak_ptr<AccountLoginGUI> weak = weak_from_this();
    m_loginStateConnection = m_account->ConnectLoginStateChanged(
        WhileControllerAlive(weak, [](AccountLoginGUI& self, Account::LoginState state)
                             { self.OnLoginStateChanged(state); }));
    m_visibilityConnection = m_account->ConnectVisibilityChanged(
        WhileControllerAlive(weak, [](AccountLoginGUI& self, Account::AccountVisibility visibility)
                             { self.OnAccountVisibilityChanged(visibility); }));
}

void AccountLoginGUI::SetLoginKey(std::shared_ptr<ILoginKey> key)
{
    m_loginKey = std::move(key);
}

void AccountLoginGUI::SetLoginKeyMaker(LoginKeyMaker maker)
{
    m_makeLoginKey = std::move(maker);
}

std::shared_ptr<AccountLoginGUI::ILoginKey> AccountLoginGUI::CreateLoginKey(bool detached)
{
    m_loginKey = m_makeLoginKey ? m_makeLoginKey(detached) : Account::CreateLoginKey(detached);
    if (!m_loginKey)
    {
        return nullptr;
    }
    const std::weak_ptr<AccountLoginGUI> weak = weak_from_this();
    m_loginKey->SetTwoFactorPrompt(
        [weak](Account::TwoFactorCompletion responder)
        {
            const auto self = weak.lock();
            if (!self)
            {
                // Nobody is left to ask: the sign-in ends rather than wait.
                responder(0, true);
                return;
            }
            self->HandleTFAChallenge(std::move(responder));
        });
    m_loginKey->SetInitialVisibility(Account::Visible);
    klhelper::Log(L"AccountLoginGUI::CreateLoginKey(): [OnlineState] System is set to Visible.",
                  klhelper::LogLevelInfo);
    return m_loginKey;
}

void AccountLoginGUI::Login()
{
    if (!m_account || !m_loginKey)
    {
        klhelper::Log(L"AccountLoginGUI::Login: no account or no login key to sign in with",
                      klhelper::LogLevelWarning);
        HandleLoginError(ErrorCode(0, ErrorCode::CategoryBackend));
        return;
    }
    const std::weak_ptr<AccountLoginGUI> weak = weak_from_this();
    auto callback = std::make_shared<
        klguibackend::ResultAndErrorCallback<std::shared_ptr<Account::LoginResult>>>();
    callback->onResult = WhileControllerAlive(
        weak, [](AccountLoginGUI& self, const std::shared_ptr<Account::LoginResult>& result)
        { self.HandleLoginResult(result); });
    callback->onError = WhileControllerAlive(
        weak, [](AccountLoginGUI& self, const ErrorCode& error) { self.HandleLoginError(error); });
    m_account->Login(m_loginKey, callback);
}

void AccountLoginGUI::Logout()
{
    if (!m_account)
    {
        klhelper::Log(L"AccountLoginGUI::Logout: no account to sign out",
                      klhelper::LogLevelWarning);
        return;
    }
    const std::weak_ptr<AccountLoginGUI> weak = weak_from_this();
    auto callback = std::make_shared<klguibackend::ResultAndErrorCallback<klguibackend::Success>>();
    callback->onResult =
        WhileControllerAlive(weak, [](AccountLoginGUI& self, const klguibackend::Success&)
                             { self.OnLogoutSucceeded(); });
    callback->onError = WhileControllerAlive(
        weak, [](AccountLoginGUI& self, const ErrorCode& error) { self.HandleLogoutError(error); });
    m_account->Logout(true, callback);
}

std::shared_ptr<const std::uint64_t> AccountLoginGUI::GetIdentifier() const
{
    static const auto identifier = std::make_shared<const std::uint64_t>(0);
    return identifier;
}

std::wstring AccountLoginGUI::GetValidationMailUrl()
{
    const auto base = GetConsoleBaseUrl();
    if (!base)
    {
        return std::wstring();
    }
    return *base + L"validation.aspx" + L"?lng=" + TranslateStringID(L"IDS_LNG");
}

void AccountLoginGUI::ShowResendBox(const std::wstring& title, const std::wstring& message,
                                    const wchar_t* secondButtonId)
{
    const auto box = std::make_shared<CMessageBoxImpl>();
    box->SetTitle(title);
    box->SetMessage(message);
    // Without the console's address there is no page to open: no resend.
    if (GetValidationMailUrl().empty())
    {
        box->SetButton1(TranslateStringID(secondButtonId), nullptr);
    }
    else
    {
        box->SetButton1(TranslateStringID(L"IDS_RESEND_VALIDATION_MAIL"), &OpenValidationPage);
        box->SetButton2(TranslateStringID(secondButtonId), nullptr);
    }
    box->Show();
    m_boxes.AddMessageBox(box);
}

void AccountLoginGUI::HandleLoginResult(const std::shared_ptr<Account::LoginResult>& result)
{
    if (result && result->validationReminder > 0)
    {
        const std::wstring resend = TranslateStringID(L"IDS_RESEND_VALIDATION_MAIL");
        ShowResendBox(TranslateStringID(L"IDS_BUDDY_INFO_TITLE"),
                      ReminderText(result->validationReminder, resend), L"IDS_BUTTON_IGNORE");
    }
    // The reminder does not hold the success back.
    OnLoginSucceeded();
}

void AccountLoginGUI::HandleLoginError(const ErrorCode& error)
{
    if (error.GetCategory() == ErrorCode::CategoryServer)
    {
        if (error.GetCode() == kNotValidatedError)
        {
            ShowResendBox(TranslateStringID(L"IDS_BUDDY_ERROR_TITLE"), error.GetText(),
                          L"IDS_BUTTON_CLOSE");
        }
        else if (!error.GetText().empty())
        {
            ShowOkMessageBox(m_boxes, error.GetText(), TranslateStringID(L"IDS_ERROR"), 0, 0);
        }
    }
    OnLoginFailed(error);
}

void AccountLoginGUI::HandleLogoutError(const ErrorCode& error)
{
    // Also with an empty text: the user asked to sign out and is told that
    // it failed.
    ShowOkMessageBox(m_boxes, error.GetText(), TranslateStringID(L"IDS_ERROR"), 0, 0);
    OnLogoutFailed(error);
}

void AccountLoginGUI::HandleTFAChallenge(Account::TwoFactorCompletion responder)
{
    OnTfaChallenge();
    // The continuation keeps the controller until the dialog answered.
    const std::shared_ptr<AccountLoginGUI> self = shared_from_this();
    TwoFactorAuthDialogOSX::ShowDialog(TwoFactorAuthCallbackWrapper(
        [self, responder = std::move(responder)](int code, bool flag)
        {
            responder(code, flag);
            if (flag)
            {
                self->OnTfaAnsweredWithFlag();
            }
            self->OnTfaAnswered();
        }));
}

}  // namespace klgui
