// The remote-control window's actions: what its toolbar and menus do.
#include "gui/client/window/controllers/ClientWindowController.h"

#include <string>

#include "app/text/TranslateStringID.h"

#include "core/text/TextConversion.h"

#include "gui/client/screen/view/ClientViewMediator.h"

#include "gui/client/window/quality/CustomSettingsController.h"
#include "gui/client/window/remote/ClientWindowMediator.h"

#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

using Keys = ClientRemoteProperties;

// Each widget type here is a single bit (1, 2, 8, 128, 1024), and the actions below pass exactly
// one of them to OpenWidget.
constexpr int kWindowChatWidget = 1;
constexpr int kWindowAudioConferenceWidget = 2;
constexpr int kWindowVideoWidget = 8;
constexpr int kWindowWhiteboardWidget = 128;
constexpr int kWindowFileShareWidget = 1024;
// An exclusive limit on the partner's operating system value: 4095 still counts as Windows, 4096
// does not.
constexpr std::int32_t kWindowsPartnerBelow = 4096;
constexpr std::uint32_t kWindowCustomQuality = 3;
constexpr int kWindowDialogOK = 1;
}  // namespace

// Shared by the Av actions and FileShare. Without a mediator the request is dropped, with no
// message to the user.
void ClientWindowController::OpenWidget(int type)
{
    if (const auto mediator = GetMediator())
    {
        mediator->OpenWidget(type);
    }
}

void ClientWindowController::ActionsCAD()
{
    // OnMediator is given the member function itself, so this action, like the others of its form,
    // holds no mediator check of its own.
    OnMediator(&ClientWindowMediator::SendCtrlAltDelete);
}

void ClientWindowController::ActionsRebootLogoff()
{
    OnMediator(&ClientWindowMediator::SendRemoteLogoff);
}

void ClientWindowController::ActionsRebootReboot()
{
    OnMediator(&ClientWindowMediator::SendRemoteReboot);
}

void ClientWindowController::ActionsRebootRebootSafemode()
{
    OnMediator(&ClientWindowMediator::SendRemoteSafeReboot);
}

void ClientWindowController::ActionsSwitchSides()
{
    OnMediator(&ClientWindowMediator::RequestDirectionChange);
}

// Two lines: the general "not available" text, then the missing control permission as its reason.
// ActionsLockWorkstation shows the second line alone.
std::wstring ClientWindowController::NoControlPermissionMessage() const
{
    return TranslateStringID(L"IDS_FUNCTION_NOT_AVAILABLE") + L"\n" +
           TranslateStringID(L"IDS_FUNCTION_NOT_AVAILABLE_NO_CONTROL_PERMISSION");
}

// The title comes as UTF-8 but the message as wide text, so a caller with a translated title has
// to convert it first, as ViewScreenResolution does.
void ClientWindowController::ShowSheet(const std::string& title, const std::wstring& message)
{
    // Held in a member because the box has to outlive this call; the next sheet takes its place
    // and drops this reference.
    m_sheet = std::make_shared<CMessageBoxImpl>(klhelper::Utf8ToWString(title), message, 1, 0, 0, 0,
                                                0, 1);
    m_sheet->ShowAsSheet(GetWindow()->GetNumber());
}

// SendKey calls this before it passes a key on, so the question can already be asked for that key.
void ClientWindowController::AskAboutKeyCombinationsFor(klshared::Keyboard& keyboard)
{
    // Set on every key: the view may have made a new keyboard meanwhile.
    const std::weak_ptr<ClientWindowBaseController> weak = weak_from_this();
    // The keyboard stores this callback, so it captures a weak pointer: a strong one would let the
    // keyboard keep the controller alive. Once the controller is gone, lock() gives null and the
    // question is skipped.
    keyboard.SetAskSendKeyCombinations(
        [weak]
        {
            if (const auto self = std::static_pointer_cast<ClientWindowController>(weak.lock()))
            {
                self->AskForwardKeyCombinations();
            }
        });
}

// Asks in a modal sheet whether key combinations go to the partner, and stores the answer as a
// user setting. The local pointer keeps the box alive through the modal call even if another sheet
// replaces m_sheet meanwhile.
void ClientWindowController::AskForwardKeyCombinations()
{
    auto box = std::make_shared<CMessageBoxImpl>(
        TranslateStringID(L"IDS_INFORMATION"), TranslateStringID(L"IDS_FORWARD_KEYS"),
        klshared::UserSettingsKeys::MsgBoxDontShow_KeyInfoDialog, 1, 2);
    box->SetButton1ID(L"IDS_KEYINFO_BTN_FORWARD", nullptr);
    m_sheet = box;
    // The key that asked waits for the answer: it is sent or kept by it.
    const int answer = box->ShowModalAsSheet(GetWindow()->GetNumber());
    if (const auto settings = klshared::GetUserSettings())
    {
        // Only answer 0 stores true; any other result stores false, so the setting is written
        // whichever way the sheet ends.
        settings->SetProperty(klshared::UserSettingsKeys::KeyboardSendKeyCombinations,
                              klhelper::PropertyValue(answer == 0), false, klhelper::ChangedByUser);
    }
}

// Sends the lock only if the partner supports it and input is allowed; otherwise a sheet with the
// caller's title gives the reason.
void ClientWindowController::ActionsLockWorkstation(const std::string& title)
{
    const auto mediator = GetMediator();
    if (!mediator)
    {
        return;
    }
    const bool supported =
        mediator->GetClientRemoteProperties()->IsSet(Keys::kLockWorkstationSupported);
    const bool allowed = mediator->IsInputAllowed();
    if (supported && allowed)
    {
        mediator->SendLockWorkstation();
        return;
    }
    // A missing permission is named first: with neither support nor permission, the user reads
    // about the permission only.
    ShowSheet(title, allowed
                         ? TranslateStringID(L"IDS_FUNCTION_LOCKWORKSTATION_NOT_AVAILABLE")
                         : TranslateStringID(L"IDS_FUNCTION_NOT_AVAILABLE_NO_CONTROL_PERMISSION"));
}

// Makes the same two checks as ActionsLockWorkstation but sends nothing: if both hold it returns
// silently, otherwise it tells the user why locking is not possible.
void ClientWindowController::ActionsLockWorkstationSessionEnd(const std::string& title)
{
    const auto mediator = GetMediator();
    if (!mediator)
    {
        return;
    }
    const bool supported =
        mediator->GetClientRemoteProperties()->IsSet(Keys::kLockWorkstationSupported);
    const bool allowed = mediator->IsInputAllowed();
    if (supported && allowed)
    {
        return;
    }
    ShowSheet(title, allowed ? TranslateStringID(L"IDS_FUNCTION_LOCKWORKSTATION_NOT_AVAILABLE")
                             : NoControlPermissionMessage());
}

void ClientWindowController::AvChat()
{
    OpenWidget(kWindowChatWidget);
}

void ClientWindowController::AvAudioConference()
{
    OpenWidget(kWindowAudioConferenceWidget);
}

void ClientWindowController::AvVideo()
{
    OpenWidget(kWindowVideoWidget);
}

void ClientWindowController::AvWhiteboard()
{
    OpenWidget(kWindowWhiteboardWidget);
}

void ClientWindowController::FileTransfer()
{
    OnMediator(&ClientWindowMediator::OpenFileTransfer);
}

void ClientWindowController::FileShare()
{
    OpenWidget(kWindowFileShareWidget);
}

// The mode is not range-checked here, and the cast turns a negative one into a large value: -1
// becomes 4294967295.
void ClientWindowController::UseQuality(int mode)
{
    if (const auto mediator = GetMediator())
    {
        const auto settings = mediator->QualitySettings();
        settings->SetMode(static_cast<std::uint32_t>(mode));
        // The changed settings are handed back to the mediator explicitly, as in the other quality
        // actions.
        mediator->SetQualitySettings(*settings);
    }
}

// Runs the custom quality dialog on the current settings. Any result other than OK ends without a
// call to SetQualitySettings.
void ClientWindowController::ViewQualityEditCustom()
{
    const auto mediator = GetMediator();
    if (!mediator)
    {
        return;
    }
    auto dialog = std::make_shared<CustomSettingsController>();
    dialog->SetDisplayQualitySettings(*mediator->QualitySettings());
    // The settings and the kind of partner are given to the dialog before AwakeFromNib and the
    // modal run.
    dialog->SetRemoteWindows(mediator->GetClientRemoteProperties()->GetInt(
                                 Keys::kRemoteOperatingSystem) < kWindowsPartnerBelow);
    dialog->AwakeFromNib();
    if (dialog->RunModal() == kWindowDialogOK)
    {
        // Accepted settings become the custom mode whatever mode they started from, and this must
        // come before they are handed over.
        dialog->GetDisplayQualitySettings()->SetMode(kWindowCustomQuality);
        mediator->SetQualitySettings(*dialog->GetDisplayQualitySettings());
    }
}

void ClientWindowController::ViewRefresh()
{
    OnMediator(&ClientWindowMediator::RefreshRemoteScreen);
}

void ClientWindowController::ViewRemoveWallpaper()
{
    if (const auto mediator = GetMediator())
    {
        const auto settings = mediator->QualitySettings();
        // A toggle: the new state is the opposite of the one the settings hold now.
        settings->SetWallpaperRemoved(!settings->IsWallpaperRemoved());
        mediator->SetQualitySettings(*settings);
    }
}

// The index is passed on unchecked; ViewNextMonitor keeps its own within the count. The labels are
// updated only when there was a view to switch.
void ClientWindowController::ViewMonitor(int monitor)
{
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    if (view)
    {
        view->SetSelectedMonitor(monitor);
        UpdateLabels();
    }
}

void ClientWindowController::ViewNextMonitor()
{
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    if (!view)
    {
        return;
    }
    const int next = view->SelectedMonitor() + 1;
    const int count = mediator->GetClientRemoteProperties()->GetInt(Keys::kCountOfMonitors);
    // Wraps to the first monitor: with 3 monitors, 0 leads to 1 and 2 leads back to 0. A count of
    // 0 or 1 also gives 0 from monitor 0. Going through ViewMonitor updates the labels too.
    ViewMonitor(next < count ? next : 0);
}

// Changing the partner's resolution needs control permission, and only its absence brings up a
// sheet. With permission but no view, nothing happens.
void ClientWindowController::ViewScreenResolution(klui::ImageSize size)
{
    const auto mediator = GetMediator();
    if (!mediator)
    {
        return;
    }
    if (mediator->IsInputAllowed())
    {
        if (const auto view = mediator->GetClientViewMediator())
        {
            view->ChangeRemoteScreenResolution(size);
        }
        return;
    }
    ShowSheet(klhelper::WStringToUtf8(TranslateStringID(L"IDS_SCREEN_RESOLUTION")),
              NoControlPermissionMessage());
}

void ClientWindowController::ExtrasConnectionInfo()
{
    OnMediator(&ClientWindowMediator::OpenConnectionInfo);
}

void ClientWindowController::ExtrasRemoteUpdate()
{
    OnMediator(&ClientWindowMediator::SendRemoteUpdate);
}

void ClientWindowController::WinUIEvent(std::uint32_t event)
{
    if (const auto mediator = GetMediator())
    {
        mediator->SendWindowsUIEvent(event);
    }
}

void ClientWindowController::ToolbarRequestRemoteControl()
{
    OnMediator(&ClientWindowMediator::RequestRemoteControl);
}

void ClientWindowController::ToolbarSessionComment()
{
    OnMediator(&ClientWindowMediator::OpenSessionComment);
}

void ClientWindowController::ToolbarClose()
{
    CloseAfterLeavingFullScreen();
}

}  // namespace klgui
