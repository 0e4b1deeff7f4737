#include "gui/mainwindow/dialogs/PasswordDialogController.h"

#include <boost/format.hpp>

#include "app/environment/ProcessEnvironment.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

constexpr int kModeFileTransfer = 5;
constexpr int kModeMeeting = 9;
constexpr int kModeRemoteControl = 1;

const char* ViewName(PasswordDialogController::View view)
{
    switch (view)
    {
        case PasswordDialogController::View::Normal:
            return "simple";
        case PasswordDialogController::View::PasswordKolmarinth:
            return "advanced, product password";
        case PasswordDialogController::View::PasswordWindow:
            return "advanced, system login";
        case PasswordDialogController::View::None:
            break;
    }
    return "";
}

}  // namespace

PasswordDialogController::PasswordDialogController(const std::wstring& password,
                                                   int lastACSelection,
                                                   std::function<bool()> isAdministrator)
    : DialogBaseWindowController("Password"),
      m_isAdministrator(isAdministrator ? std::move(isAdministrator)
                                        : []
                            { return ProcessEnvironment::IsRunningAsAdministrator(); }),
      m_password(password)
{
    if (lastACSelection > 0)
    {
        m_accessControl.SetAccessControlType(lastACSelection);
    }
    m_infoText = TranslateStringID(L"IDS_AUTH_TEXT");
    GetWindow()->SetButtons({{klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL")), "\x1b",
                              true, [this] { CloseDialogCancel(); }},
                             {klhelper::WStringToUtf8(TranslateStringID(L"IDS_OK")), "\r", true,
                              [this] { CloseDialogOK(); }}});
    // What the user types prints as "****"; the field's label then shows
    // the placeholders, never the password.
    GetWindow()->AddSecureTextField("Password", [this](const std::string& text)
                                    { SetPasswordField(klhelper::Utf8ToWString(text)); });
    ShowContent();
}

PasswordDialogController::Menu PasswordDialogController::MenuForConnectionMode(int mode)
{
    if (mode > 10 || mode < 0 || (mode >= 2 && mode <= 4))
    {
        return Menu::None;
    }
    if (mode == kModeFileTransfer)
    {
        return Menu::FileTransfer;
    }
    if (mode == kModeMeeting)
    {
        return Menu::Meeting;
    }
    return Menu::RemoteControl;
}

PasswordDialogController::View PasswordDialogController::ViewForState() const
{
    if (m_advancedState != 1)
    {
        return View::Normal;
    }
    switch (m_authenticationType)
    {
        case 0:
            return View::PasswordKolmarinth;
        case 1:
            return View::PasswordWindow;
        default:
            return View::None;
    }
}

void PasswordDialogController::SetConnectionMode(int mode)
{
    m_connectionMode = mode;
    const auto settings = klshared::GetUserSettings();
    const bool noOptionsPassword = !settings || settings->GetString(L"OptionsPasswordAES").empty();
    const bool adminRightsRequired = settings && settings->GetBool(L"Security_Adminrights");
    m_accessControlEnabled =
        noOptionsPassword && (!adminRightsRequired || m_isAdministrator()) && mode != kModeMeeting;
    if (mode == kModeFileTransfer)
    {
        m_accessControl.PullAccessControls();
        m_accessControl.SetAccessControlType(m_accessControl.GetFileTransferAccess() != 0 ? 6 : 5);
    }
    else if (mode == kModeMeeting)
    {
        m_accessControl.SetAccessControlType(4);
    }
    ShowContent();
}

void PasswordDialogController::SetAdvancedState(int state)
{
    m_advancedState = state;
    ShowContent();
}

void PasswordDialogController::SetInfoText(std::wstring text)
{
    m_infoText = text.empty() ? TranslateStringID(L"IDS_AUTH_TEXT") : std::move(text);
    ShowContent();
}

void PasswordDialogController::SetUsername(std::wstring username)
{
    m_username = std::move(username);
    ShowContent();
}

void PasswordDialogController::SetPasswordField(std::wstring fieldContent)
{
    m_password.SetDisplayPassword(std::move(fieldContent));
    ShowContent();
}

void PasswordDialogController::SelectAccessControl(int profile)
{
    if (!m_accessControlEnabled)
    {
        return;
    }
    m_accessControl.SetAccessControlType(profile);
    ShowContent();
}

void PasswordDialogController::ChangeAuthentication(unsigned type)
{
    m_authenticationType = type;
    if (type == 0)
    {
        SetInfoText(TranslateStringID(L"IDS_AUTH_TEXT"));
    }
    else if (type == 1)
    {
        switch (m_windowsLoginType)
        {
            case 0:
                SetInfoText(TranslateStringID(L"IDS_WINDOWS_LOGIN_DENIED"));
                break;
            case 1:
                SetInfoText(TranslateStringID(L"IDS_WINDOWS_LOGIN_ADMINONLY"));
                break;
            case 2:
                SetInfoText(TranslateStringID(L"IDS_WINDOWS_LOGIN_TEXT"));
                break;
            case -1:
                SetInfoText(TranslateStringID(L"IDS_WINDOWS_LOGIN_UNAVAILABLE"));
                break;
            default:
                break;
        }
    }
    ShowContent();
}

void PasswordDialogController::ClickACDetails()
{
    klhelper::Log(
        L"PasswordDialogController::ClickACDetails(): the access-control details are "
        L"not available here",
        klhelper::LogLevelWarning);
}

void PasswordDialogController::AccessControlDetailsDidEnd(int returnCode,
                                                          const AccessControlWrapper& details)
{
    if (returnCode == kCodeOK)
    {
        m_accessControl.SetAccessControlType(details.GetAccessControlType());
        ShowContent();
    }
}

void PasswordDialogController::CloseDialogOK()
{
    if (m_advancedState == 1 && m_authenticationType == 1)
    {
        if (m_username.empty())
        {
            SetInfoText(TranslateStringID(L"IDS_WINLOGIN_REQUIRED"));
            return;
        }
        if (GetPassword().size() < kMinimumSystemLoginPassword)
        {
            boost::wformat format(TranslateStringID(L"IDS_WINLOGIN_SHORT_PASSWORD"));
            format.exceptions(boost::io::all_error_bits ^
                              (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
            SetInfoText((format % kMinimumSystemLoginPassword).str());
            return;
        }
    }
    else
    {
        if (m_advancedState != 1 && m_connectionMode == kModeRemoteControl)
        {
            m_accessControl.PullAccessControls();
        }
        if (GetPassword().empty())
        {
            SetInfoText(TranslateStringID(L"IDS_EMPTYPASSWORD"));
            return;
        }
    }
    DialogBaseWindowController::CloseDialogOK();
}

void PasswordDialogController::ShowContent()
{
    const auto& window = GetWindow();
    window->SetLabel("Info", klhelper::WStringToUtf8(m_infoText));
    window->SetLabel("View", ViewName(ViewForState()));
    if (m_advancedState == 1 && m_authenticationType == 1)
    {
        window->SetLabel("User name", klhelper::WStringToUtf8(m_username));
    }
    else
    {
        window->RemoveLabel("User name");
    }
    window->SetLabel("Password", klhelper::WStringToUtf8(m_password.GetDisplayPassword()));
    window->SetLabel("Access control", std::to_string(m_accessControl.GetAccessControlType()) +
                                           (m_accessControlEnabled ? "" : " (locked)"));
}

}  // namespace klgui
