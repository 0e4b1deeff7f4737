#include "gui/mainwindow/dialogs/password/PasswordDialogController.h"

#include <boost/format.hpp>

#include "app/environment/ProcessEnvironment.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "gui/mainwindow/dialogs/RecordValueView.h"
#include "gui/mainwindow/dialogs/accesscontrol/AccessControlDetailsBaseController.h"
#include "gui/mainwindow/dialogs/password/PasswordFieldView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

constexpr int kModeFileTransfer = 5;
constexpr int kModeMeeting = 9;
constexpr int kModeRemoteControl = 1;

// The sheet: the explanation at the top, the user name (system login only),
// the password and the access-control profile with its details above the
// window's own buttons, which take the bottom strip.
constexpr double kSheetWidth = 440;
constexpr double kSheetHeight = 246;
constexpr double kFieldHeight = 24;
constexpr double kFieldWidth = kSheetWidth - 2 * kDialogMargin;
constexpr double kDetailsWidth = 96;
constexpr double kProfileLabelWidth = 110;
constexpr klplatform::WindowFrame kProfileLabelFrame = {kDialogMargin, 62, kProfileLabelWidth,
                                                        kFieldHeight - 4};
constexpr klplatform::WindowFrame kProfileFrame = {
    kDialogMargin + kProfileLabelWidth, 60, kFieldWidth - kProfileLabelWidth - kDetailsWidth - 8,
    kFieldHeight};
constexpr klplatform::WindowFrame kDetailsFrame = {kSheetWidth - kDialogMargin - kDetailsWidth, 58,
                                                   kDetailsWidth, 28};
constexpr klplatform::WindowFrame kPasswordFrame = {kDialogMargin, 96, kFieldWidth, kFieldHeight};
constexpr klplatform::WindowFrame kUsernameFrame = {kDialogMargin, 132, kFieldWidth, kFieldHeight};
constexpr klplatform::WindowFrame kInfoFrame = {kDialogMargin, 168, kFieldWidth,
                                                kSheetHeight - 168 - kDialogMargin};
// The values that print but show nothing sit in a corner, out of the way.
constexpr klplatform::WindowFrame kRecordValueFrame = {0, 0, 1, 1};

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
    m_accessControl.PullAccessControls();
    if (lastACSelection > 0)
    {
        m_accessControl.SetAccessControlType(static_cast<unsigned>(lastACSelection));
    }
    m_infoText = TranslateStringID(L"IDS_AUTH_TEXT");
    GetWindow()->SetButtons({{klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL")), "\x1b",
                              true, [this] { CloseDialogCancel(); }},
                             {klhelper::WStringToUtf8(TranslateStringID(L"IDS_OK")), "\r", true,
                              [this] { CloseDialogOK(); }}});
    BuildViews();
    ShowContent();
}

void PasswordDialogController::BuildViews()
{
    const auto& window = GetWindow();
    window->SetFrame({0, 0, kSheetWidth, kSheetHeight});
    const auto content = window->GetContentView();
    const auto place = [&content](const std::shared_ptr<klplatform::HeadlessView>& view,
                                  const klplatform::WindowFrame& frame, int mask)
    {
        view->SetFrame(frame);
        view->SetAutoresizingMask(mask);
        content->AddSubview(view);
    };
    // The views go in the order the dialog has always printed its lines in;
    // their frames, not that order, say where they are drawn.
    constexpr int kAlongTheTop = klplatform::kViewWidthSizable | klplatform::kViewMinYMargin;
    m_passwordField = std::make_shared<PasswordFieldView>("Password");
    m_passwordField->SetLabel("Password");
    m_passwordField->SetEditHandler([this](const std::string& text)
                                    { SetPasswordField(klhelper::Utf8ToWString(text)); });
    place(m_passwordField, kPasswordFrame, kAlongTheTop);
    m_infoView = std::make_shared<klplatform::TextView>("Info");
    m_infoView->SetWraps(true);
    place(m_infoView, kInfoFrame, klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    m_viewValue = std::make_shared<RecordValueView>("View");
    place(m_viewValue, kRecordValueFrame, klplatform::kViewMaxYMargin);
    const std::string profileTitle =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_ACCESS_PROFILE"));
    // The pop-up's title beside it; the pop-up prints under the same name.
    m_profileLabel = std::make_shared<klplatform::TextView>("", profileTitle);
    place(m_profileLabel, kProfileLabelFrame, kAlongTheTop);
    m_profileChoice = std::make_shared<klplatform::PopUpView>(profileTitle);
    m_profileChoice->SetChoiceHandler(
        [this](int index)
        {
            const std::vector<int> profiles = ProfilesOfMenu(GetShownMenu());
            if (index >= 0 && static_cast<std::size_t>(index) < profiles.size())
            {
                SelectAccessControl(profiles[static_cast<std::size_t>(index)]);
            }
        });
    place(m_profileChoice, kProfileFrame, kAlongTheTop);
    m_detailsButton = std::make_shared<klplatform::ButtonView>(
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_ACCESS_DETAILS_BUTTON")));
    m_detailsButton->SetBordered(true);
    m_detailsButton->SetAction([this] { ClickACDetails(); });
    place(m_detailsButton, kDetailsFrame,
          klplatform::kViewMinXMargin | klplatform::kViewMinYMargin);
    m_usernameField = std::make_shared<klplatform::EditableFieldView>("User name");
    m_usernameField->SetLabel("User name");
    m_usernameField->SetEditHandler([this](const std::string& text)
                                    { SetUsername(klhelper::Utf8ToWString(text)); });
    place(m_usernameField, kUsernameFrame, kAlongTheTop);
}

PasswordDialogController::~PasswordDialogController()
{
    m_passwordField->SetEditHandler(nullptr);
    m_usernameField->SetEditHandler(nullptr);
    m_profileChoice->SetChoiceHandler(nullptr);
    m_detailsButton->SetAction(nullptr);
    EndDetails();
}

void PasswordDialogController::EndDetails()
{
    // A details sheet does not outlive the dialog it belongs to; its end
    // then changes nothing.
    if (const auto details = std::move(m_details))
    {
        details->CloseDialogCancel();
    }
}

void PasswordDialogController::CloseDialogCancel()
{
    EndDetails();
    DialogBaseWindowController::CloseDialogCancel();
}

std::vector<int> PasswordDialogController::ProfilesOfMenu(Menu menu)
{
    switch (menu)
    {
        case Menu::RemoteControl:
            return {0, 1, 2, klclientbase::RCAccessControl::kCustomProfile};
        case Menu::FileTransfer:
            return {5, 6};
        case Menu::Meeting:
            return {4};
        case Menu::None:
            break;
    }
    return {};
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
    if (profile < 0)
    {
        return;
    }
    m_accessControl.SetAccessControlType(static_cast<unsigned>(profile));
    m_accessControlChosen = true;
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
    if (m_details)
    {
        m_details->BringToFront();
        return;
    }
    m_details = std::make_shared<AccessControlDetailsCommonController>();
    m_details->SetAccessControl(m_accessControl);
    m_details->BeginSheet(GetWindow()->GetNumber(),
                          [this](int code)
                          {
                              const auto details = std::move(m_details);
                              if (details && details->CommonAccessControl())
                              {
                                  AccessControlDetailsDidEnd(code, *details->CommonAccessControl());
                              }
                          });
}

void PasswordDialogController::AccessControlDetailsDidEnd(int returnCode,
                                                          const AccessControlWrapper& details)
{
    // A locked profile shows its details but takes no edit from them.
    if (returnCode == kCodeOK && m_accessControlEnabled)
    {
        m_accessControl = details;
        m_accessControlChosen = true;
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
        // The simple view connects with the stored profile, unless the user
        // chose one here: that choice is what the user sees and expects.
        if (m_advancedState != 1 && m_connectionMode == kModeRemoteControl &&
            !m_accessControlChosen)
        {
            m_accessControl.PullAccessControls();
        }
        if (GetPassword().empty())
        {
            SetInfoText(TranslateStringID(L"IDS_EMPTYPASSWORD"));
            return;
        }
    }
    EndDetails();
    DialogBaseWindowController::CloseDialogOK();
}

void PasswordDialogController::ShowAccessControl()
{
    const std::vector<int> profiles = ProfilesOfMenu(GetShownMenu());
    std::vector<std::string> items;
    int selected = -1;
    for (const int profile : profiles)
    {
        if (profile == static_cast<int>(m_accessControl.GetAccessControlType()))
        {
            selected = static_cast<int>(items.size());
        }
        items.push_back(klhelper::WStringToUtf8(
            klclientbase::RCAccessControl::AccessControlTypeToString(profile)));
    }
    m_profileChoice->SetItems(std::move(items));
    m_profileChoice->SetSelected(selected);
    m_profileChoice->SetHidden(profiles.empty());
    m_profileLabel->SetHidden(profiles.empty());
    m_detailsButton->SetHidden(profiles.empty());
    // A locked profile says why in its tool tip.
    m_profileChoice->SetEnabled(m_accessControlEnabled);
    m_profileChoice->SetToolTip(
        m_accessControlEnabled ? std::string()
                               : klhelper::WStringToUtf8(TranslateStringID(
                                     m_connectionMode == kModeMeeting ? L"IDS_ACCESS_LOCKED_MEETING"
                                                                      : L"IDS_ACCESS_LOCKED")));
}

void PasswordDialogController::ShowContent()
{
    m_infoView->SetText(klhelper::WStringToUtf8(m_infoText));
    m_viewValue->SetValue(ViewName(ViewForState()));
    const bool systemLogin = m_advancedState == 1 && m_authenticationType == 1;
    if (systemLogin)
    {
        m_usernameField->SetText(klhelper::WStringToUtf8(m_username));
    }
    m_usernameField->SetHidden(!systemLogin);
    m_passwordField->ShowPlaceholders(klhelper::WStringToUtf8(m_password.GetDisplayPassword()));
    ShowAccessControl();
}

}  // namespace klgui
