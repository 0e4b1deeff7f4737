#include "gui/client/window/controllers/ClientWindowController.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "app/ui/Translation.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/PngFile.h"
#include "codec/keyboard/KeyCommandBridge.h"
#include "codec/keyboard/Keyboard.h"
#include "core/bytes/PropertyValue.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/screen/RemoteScreenPicture.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/screen/view/MouseEventWrapper.h"
#include "gui/client/window/ReconnectSheet.h"
#include "gui/client/window/controllers/RemoteControlWindowLayout.h"
#include "gui/client/window/quality/CustomSettingsController.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/toolbar/ClientWindowToolbarController.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuController.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuProperties.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "platform/application/windows/input/WindowInput.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

using Keys = ClientRemoteProperties;

constexpr int kWindowChatWidget = 1;
constexpr int kWindowAudioConferenceWidget = 2;
constexpr int kWindowVideoWidget = 8;
constexpr int kWindowWhiteboardWidget = 128;
constexpr int kWindowFileShareWidget = 1024;
constexpr std::int32_t kWindowsPartnerBelow = 4096;
constexpr std::uint32_t kWindowCustomQuality = 3;
constexpr int kWindowDialogOK = 1;

std::string WindowSizeText(WindowSize size)
{
    return std::to_string(static_cast<long long>(size.width)) + " x " +
           std::to_string(static_cast<long long>(size.height));
}

// A text of the program's table, its placeholders filled in order.
std::string StatusText(const wchar_t* id, const std::vector<std::string>& arguments = {})
{
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments)
    {
        wide.push_back(klhelper::Utf8ToWString(argument));
    }
    return klhelper::WStringToUtf8(klui::StringWithFormatId(id, wide));
}

// The quality mode in words (in the program's texts) and as the status
// bar's picture of it.
struct WindowQualityShown
{
    const wchar_t* words;
    const char* picture;
};

WindowQualityShown WindowQualityOf(const DisplayQualitySettings& settings)
{
    if (settings.IsQualityMode())
    {
        return {L"IDS_CLIENT_STATUS_QUALITY_BEST", "remote_status_quality_best"};
    }
    if (settings.IsSpeedMode())
    {
        return {L"IDS_CLIENT_STATUS_QUALITY_SPEED", "remote_status_quality_speed"};
    }
    if (settings.IsCustomMode())
    {
        return {L"IDS_CLIENT_STATUS_QUALITY_CUSTOM", "remote_status_quality_custom"};
    }
    return {L"IDS_CLIENT_STATUS_QUALITY_AUTO", "remote_status_quality_auto"};
}

// The words of a state that is on or off.
std::string OnOff(bool on)
{
    return StatusText(on ? L"IDS_CLIENT_STATUS_ON" : L"IDS_CLIENT_STATUS_OFF");
}

}  // namespace

std::shared_ptr<ClientWindowController> ClientWindowController::Create(
    const std::weak_ptr<ClientWindowMediator>& mediator)
{
    auto controller = std::make_shared<ClientWindowController>(mediator);
    controller->OpenWindowHandlers();
    const auto alive = mediator.lock();
    // Meetings get no toolbar here.
    controller->SetHasToolbar(alive &&
                              (alive->IsRemoteControlMode() || alive->IsSessionPlayerMode() ||
                               alive->IsRemoteSupportMode()));
    controller->Refresh();
    return controller;
}

ClientWindowController::ClientWindowController(const std::weak_ptr<ClientWindowMediator>& mediator)
    : ClientWindowBaseController(mediator)
{
}

ClientWindowController::~ClientWindowController()
{
    klplatform::RemoveKeyWindowResignedObserver(m_resignedKeyObserver);
    if (m_toolbarController)
    {
        m_toolbarController->Deactivate();
    }
}

void ClientWindowController::OpenWindowHandlers()
{
    const auto& window = GetWindow();
    const std::weak_ptr<ClientWindowController> weak =
        std::static_pointer_cast<ClientWindowController>(shared_from_this());
    m_layout = std::make_unique<RemoteControlWindowLayout>(window,
                                                           [weak]
                                                           {
                                                               if (const auto self = weak.lock())
                                                               {
                                                                   self->RevealToolbar(true);
                                                               }
                                                           });
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    window->SetPicture(RemoteScreenPicture::Create(view ? view->GetRemoteDesktopPanel() : nullptr));
    // The remote screen has the keyboard from the start: the supporter's
    // keys go to the partner.
    window->MakeFirstResponder(m_layout->GetScreenSlot());
    window->SetSnapshotHandler(
        [weak](const std::string& path, std::string& why)
        {
            const auto self = weak.lock();
            if (!self)
            {
                why = "the window has closed";
                return false;
            }
            return self->WriteSnapshot(path, why);
        });
    window->SetTextInputHandler(
        [weak](const std::string& text)
        {
            const auto self = weak.lock();
            return self && self->TypeText(text);
        });
    window->SetPointerInputHandler(
        [weak](const klplatform::PointerInput& input)
        {
            const auto self = weak.lock();
            return self && self->SendPointer(input);
        });
    window->SetKeyInputHandler(
        [weak](const klplatform::KeyInput& input)
        {
            const auto self = weak.lock();
            return self && self->SendKey(input);
        });
    window->SetClickHandler(
        [weak](double x, double y)
        {
            if (const auto self = weak.lock())
            {
                self->ClickAt(x, y);
            }
        });
    // Any window that stops being the key window while this one shows: the
    // partner releases the keys still held down.
    m_resignedKeyObserver = klplatform::AddKeyWindowResignedObserver(
        [weak](std::int64_t)
        {
            if (const auto self = weak.lock())
            {
                self->WindowDidResignKey();
            }
        });
    window->SetCloseHandler(
        [weak]
        {
            const auto self = weak.lock();
            if (self && self->WindowShouldClose())
            {
                self->Close();
            }
        });
}

void ClientWindowController::ResetMediator()
{
    ClientWindowBaseController::ResetMediator();
}

void ClientWindowController::SetHasToolbar(bool hasToolbar)
{
    ClientWindowBaseController::SetHasToolbar(hasToolbar);
    if (!hasToolbar)
    {
        if (m_toolbarController)
        {
            m_toolbarController->Deactivate();
            m_toolbarController.reset();
        }
        GetWindow()->SetMenus({});
        return;
    }
    if (m_toolbarController)
    {
        return;
    }
    m_toolbarController = ClientWindowToolbarBaseController::ToolbarControllerWithWindowController<
        ClientWindowToolbarController>(
        std::static_pointer_cast<ClientWindowController>(shared_from_this()));
    const std::weak_ptr<ClientWindowController> weak =
        std::static_pointer_cast<ClientWindowController>(shared_from_this());
    m_toolbarController->GetMenuController()->GetProperties()->SetStatesChangedHandler(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->UpdateMenus();
            }
        });
    UpdateMenus();
    m_toolbarController->Activate();
    FrameChanged();
}

std::shared_ptr<klplatform::HeadlessWindow> ClientWindowController::GetToolbarWindow() const
{
    return GetWindow();
}

std::shared_ptr<KLObservableObject> ClientWindowController::GetToolbarModel() const
{
    return m_toolbarController ? m_toolbarController->GetMenuController()->GetProperties()
                               : nullptr;
}

void ClientWindowController::ToolbarClicked(int tag)
{
    switch (tag)
    {
        case kCloseTag:
            ToolbarClose();
            break;
        case kSwitchSidesTag:
            ActionsSwitchSides();
            break;
        case kRequestRemoteControlTag:
        case kRequestRemoteControlItemTag:
            ToolbarRequestRemoteControl();
            break;
        case kCtrlAltDelTag:
        case kCtrlAltDelItemTag:
            ActionsCAD();
            break;
        case kLockWorkstationTag:
            ActionsLockWorkstation(
                ClientWindowToolbarMenuController::MenuText(L"IDS_CLIENT_MENU_LOCK_NOW"));
            break;
        case kAudioConferenceTag:
            AvAudioConference();
            break;
        case kVideoTag:
            AvVideo();
            break;
        case kChatTag:
            AvChat();
            break;
        case kNextMonitorTag:
            ViewNextMonitor();
            break;
        case kSessionCommentTag:
            ToolbarSessionComment();
            break;
        case kRemoteUpdateTag:
            ExtrasRemoteUpdate();
            break;
        default:
            break;
    }
}

void ClientWindowController::Refresh()
{
    if (const auto mediator = GetMediator())
    {
        mediator->UpdateTitle();
        GetWindow()->SetTitle(mediator->GetTitle());
    }
    UpdateLabels();
}

void ClientWindowController::StateChanged()
{
    UpdateLabels();
}

void ClientWindowController::FrameChanged()
{
    const klplatform::WindowFrame frame = GetWindow()->GetFrame();
    if (m_layout)
    {
        // In full screen the window is the screen: the partner's screen sits
        // in its middle at the size it is scaled to.
        const WindowSize shown = IsFullScreen() ? GetViewSize() : WindowSize{};
        m_layout->Layout(frame.width, frame.height, CalcToolbarHeight(), shown.width, shown.height);
    }
    if (!m_toolbarController)
    {
        return;
    }
    // The toolbar keeps to the top of the content as the window resizes.
    m_toolbarController->GetToolbar()->GetView()->SetFrame(
        {0, frame.height - WindowToolbar::kHeight, frame.width, WindowToolbar::kHeight});
}

void ClientWindowController::FullScreenChanged()
{
    const bool hidden = IsToolbarHiddenByFullScreen();
    if (m_toolbarController)
    {
        m_toolbarController->GetToolbar()->GetView()->SetHidden(hidden);
    }
    if (m_layout)
    {
        m_layout->ShowTopEdge(hidden && m_toolbarController);
    }
    FrameChanged();
    UpdateMenus();
}

void ClientWindowController::UpdateLabels()
{
    const auto mediator = GetMediator();
    if (!mediator || !m_layout)
    {
        return;
    }
    const auto& window = GetWindow();
    const ClientRemoteProperties& remote = *mediator->GetClientRemoteProperties();
    const WindowSize bitmap = GetRemoteDesktopSize();
    const WindowSize view = GetViewSize();
    const bool actualPixels = GetScalingMode() == kActualPixels;
    // The desktop view scales the picture as the window does.
    window->SetPictureViewSize(actualPixels ? 0 : view.width, actualPixels ? 0 : view.height);
    const WindowSize original = GetOriginalRemoteSize();
    // The bar shows the partner's screen and how large it is shown, short
    // enough to fit beside the other states ("1920 x 1080 at 42 %"); the
    // whole line is its tool tip.
    const int percent = actualPixels || bitmap.width <= 0
                            ? 100
                            : static_cast<int>(std::lround(100.0 * view.width / bitmap.width));
    const std::string size = WindowSizeText(bitmap);
    const std::string real = WindowSizeText(original);
    m_layout->SetStatus(
        "Screen", StatusText(L"IDS_CLIENT_STATUS_SCREEN"),
        actualPixels
            ? StatusText(L"IDS_CLIENT_STATUS_SCREEN_ACTUAL", {size, real})
            : StatusText(L"IDS_CLIENT_STATUS_SCREEN_SCALED", {size, real, WindowSizeText(view)}),
        StatusText(L"IDS_CLIENT_STATUS_SCREEN_SHORT", {real, std::to_string(percent) + " %"}));
    const auto viewMediator = mediator->GetClientViewMediator();
    const int monitor = viewMediator ? viewMediator->SelectedMonitor() : 0;
    const int count = remote.GetInt(Keys::kCountOfMonitors);
    // The states show as pictures, their words as the tool tips: the
    // monitor shown ("1 of 2", all of them as two screens), the quality mode
    // as bars and the states that are on or off.
    m_layout->SetStatePicture(
        "Monitor", StatusText(L"IDS_CLIENT_STATUS_MONITOR"),
        StatusText(L"IDS_CLIENT_STATUS_MONITOR_OF",
                   {monitor < 0 ? StatusText(L"IDS_CLIENT_STATUS_ALL_MONITORS")
                                : std::to_string(monitor + 1),
                    std::to_string(count)}),
        monitor < 0 ? "remote_status_monitor_all" : "remote_status_monitor_one");
    const bool cursor = remote.IsSet(Keys::kRemoteCursorShown);
    m_layout->SetStatePicture(
        "Cursor", StatusText(L"IDS_CLIENT_STATUS_CURSOR"),
        StatusText(cursor ? L"IDS_CLIENT_STATUS_SHOWN" : L"IDS_CLIENT_STATUS_HIDDEN"),
        cursor ? "remote_status_cursor_shown" : "remote_status_cursor_hidden");
    const bool input = mediator->IsInputAllowed();
    m_layout->SetStatePicture(
        "Input", StatusText(L"IDS_CLIENT_STATUS_INPUT"),
        StatusText(input ? L"IDS_CLIENT_STATUS_INPUT_ALLOWED" : L"IDS_CLIENT_STATUS_VIEW_ONLY"),
        input ? "widget_session_list_control_on_state" : "widget_session_list_control_off_state");
    const WindowQualityShown quality = WindowQualityOf(remote.GetDisplayQualitySettings());
    m_layout->SetStatePicture("Quality", StatusText(L"IDS_CLIENT_STATUS_QUALITY"),
                              StatusText(quality.words), quality.picture);
    const bool recording = mediator->IsRecording();
    m_layout->SetStatePicture(
        "Recording", StatusText(L"IDS_CLIENT_STATUS_RECORDING"), OnOff(recording),
        recording ? "remote_status_recording_on" : "remote_status_recording_off");
    const bool lock = remote.IsSet(Keys::kAutoLockOnSessionEnd);
    m_layout->SetStatePicture(
        "Lock at end", StatusText(L"IDS_CLIENT_STATUS_LOCK_AT_END"), OnOff(lock),
        lock ? "widget_session_list_lock_closed" : "widget_session_list_lock_open");
}

void ClientWindowController::UpdateMenus()
{
    UpdateLabels();
    if (!m_toolbarController)
    {
        return;
    }
    const auto& menus = m_toolbarController->GetMenuController();
    std::vector<klplatform::WindowMenu> built = menus->BuildMenus();
    menus->UpdateToolbarMenus(built);
    GetWindow()->SetMenus(std::move(built));
}

void ClientWindowController::OnMediator(void (ClientWindowMediator::*action)())
{
    if (const auto mediator = GetMediator())
    {
        ((*mediator).*action)();
    }
}

void ClientWindowController::OpenWidget(int type)
{
    if (const auto mediator = GetMediator())
    {
        mediator->OpenWidget(type);
    }
}

void ClientWindowController::ActionsCAD()
{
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

std::wstring ClientWindowController::NoControlPermissionMessage() const
{
    return TranslateStringID(L"IDS_FUNCTION_NOT_AVAILABLE") + L"\n" +
           TranslateStringID(L"IDS_FUNCTION_NOT_AVAILABLE_NO_CONTROL_PERMISSION");
}

void ClientWindowController::ShowSheet(const std::string& title, const std::wstring& message)
{
    m_sheet = std::make_shared<CMessageBoxImpl>(klhelper::Utf8ToWString(title), message, 1, 0, 0, 0,
                                                0, 1);
    m_sheet->ShowAsSheet(GetWindow()->GetNumber());
}

void ClientWindowController::AskAboutKeyCombinationsFor(klshared::Keyboard& keyboard)
{
    // Set on every key: the view may have made a new keyboard meanwhile.
    const std::weak_ptr<ClientWindowBaseController> weak = weak_from_this();
    keyboard.SetAskSendKeyCombinations(
        [weak]
        {
            if (const auto self = std::static_pointer_cast<ClientWindowController>(weak.lock()))
            {
                self->AskForwardKeyCombinations();
            }
        });
}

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
        settings->SetProperty(klshared::UserSettingsKeys::KeyboardSendKeyCombinations,
                              klhelper::PropertyValue(answer == 0), false, klhelper::ChangedByUser);
    }
}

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
    ShowSheet(title, allowed
                         ? TranslateStringID(L"IDS_FUNCTION_LOCKWORKSTATION_NOT_AVAILABLE")
                         : TranslateStringID(L"IDS_FUNCTION_NOT_AVAILABLE_NO_CONTROL_PERMISSION"));
}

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

void ClientWindowController::UseQuality(int mode)
{
    if (const auto mediator = GetMediator())
    {
        const auto settings = mediator->QualitySettings();
        settings->SetMode(static_cast<std::uint32_t>(mode));
        mediator->SetQualitySettings(*settings);
    }
}

void ClientWindowController::ViewQualityEditCustom()
{
    const auto mediator = GetMediator();
    if (!mediator)
    {
        return;
    }
    auto dialog = std::make_shared<CustomSettingsController>();
    dialog->SetDisplayQualitySettings(*mediator->QualitySettings());
    dialog->SetRemoteWindows(mediator->GetClientRemoteProperties()->GetInt(
                                 Keys::kRemoteOperatingSystem) < kWindowsPartnerBelow);
    dialog->AwakeFromNib();
    if (dialog->RunModal() == kWindowDialogOK)
    {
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
        settings->SetWallpaperRemoved(!settings->IsWallpaperRemoved());
        mediator->SetQualitySettings(*settings);
    }
}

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
    ViewMonitor(next < count ? next : 0);
}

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

void ClientWindowController::SessionRecorder(int request)
{
    klhelper::Log(klhelper::LogFormat(L"ClientWindowController: recording request %1%: the "
                                      L"recorder of outgoing sessions is not available") %
                      request,
                  klhelper::LogLevelWarning);
    // The entry was enabled by the partner's recorder states: the person
    // who chose it hears why nothing records.
    ShowSheet(StatusText(L"IDS_SESSIONREC_ERROR_TITLE"),
              TranslateStringID(L"IDS_CLIENT_RECORDING_UNAVAILABLE"));
}

void ClientWindowController::ShowReconnectWindow()
{
    if (!m_reconnectSheet)
    {
        const std::weak_ptr<ClientWindowController> weak =
            std::static_pointer_cast<ClientWindowController>(shared_from_this());
        m_reconnectSheet = std::make_unique<ReconnectSheet>(GetWindow(),
                                                            [weak]
                                                            {
                                                                if (const auto self = weak.lock())
                                                                {
                                                                    self->Close();
                                                                }
                                                            });
    }
    m_reconnectSheet->ShowReconnectWindow();
}

void ClientWindowController::HideReconnectWindow()
{
    if (m_reconnectSheet)
    {
        m_reconnectSheet->HideReconnectWindow();
    }
}

void ClientWindowController::WindowDidResignKey()
{
    if (!IsVisible())
    {
        return;
    }
    const auto mediator = GetMediator();
    if (const auto view = mediator ? mediator->GetClientViewMediator() : nullptr)
    {
        view->HandleKeyboardResetRequest();
    }
}

bool ClientWindowController::ViewPointToBitmap(double x, double y, double& bitmapX,
                                               double& bitmapY) const
{
    const WindowSize bitmap = GetRemoteDesktopSize();
    const WindowSize view = GetViewSize();
    if (bitmap.width <= 0 || bitmap.height <= 0 || view.width <= 0 || view.height <= 0 || x < 0 ||
        y < 0 || x >= view.width || y >= view.height)
    {
        return false;
    }
    if (GetScalingMode() == kActualPixels)
    {
        bitmapX = x;
        bitmapY = y + (bitmap.height - view.height);
        return true;
    }
    bitmapX = std::floor(x * bitmap.width / view.width);
    bitmapY = std::floor(y * bitmap.height / view.height);
    return true;
}

// The model's click is a point of its view of the partner's screen (scaled
// to the view size, or at actual pixels), from the view's bottom left.
bool ClientWindowController::ClickAt(double x, double y)
{
    double bitmapX = 0;
    double bitmapY = 0;
    if (!ViewPointToBitmap(x, y, bitmapX, bitmapY))
    {
        klhelper::Log(L"ClientWindowController: no click outside the remote screen",
                      klhelper::LogLevelWarning);
        return false;
    }
    klplatform::PointerInput press;
    press.kind = klplatform::PointerInput::Kind::Down;
    press.button = klplatform::PointerInput::kLeftButton;
    press.x = bitmapX;
    press.y = bitmapY;
    if (!SendPointer(press))
    {
        return false;
    }
    klplatform::PointerInput release = press;
    release.kind = klplatform::PointerInput::Kind::Up;
    return SendPointer(release);
}

bool ClientWindowController::WriteSnapshot(const std::string& path, std::string& why)
{
    const auto mediator = GetMediator();
    const auto view =
        mediator && !mediator->IsClosing() ? mediator->GetClientViewMediator() : nullptr;
    const std::shared_ptr<CRemoteDesktopPanel> panel =
        view ? view->GetRemoteDesktopPanel() : nullptr;
    if (!panel)
    {
        klhelper::Log(L"ClientWindowController: no snapshot, the remote screen has closed",
                      klhelper::LogLevelWarning);
        why = "the remote screen has closed";
        return false;
    }
    // Under the panel's mutex the decoder does not paint into the bitmap.
    std::lock_guard<std::recursive_mutex> lock(panel->GetBufferMutex());
    const CRemoteDesktopPanel::BitmapPtr bitmap = panel->GetBitmapBuffer();
    if (!bitmap)
    {
        klhelper::Log(
            L"ClientWindowController: no snapshot, the partner's screen has not arrived yet",
            klhelper::LogLevelWarning);
        why = "the partner's screen has not arrived yet";
        return false;
    }
    return klshared::WriteBitmapAsPng(*bitmap, path, &why);
}

bool ClientWindowController::TypeText(const std::string& text)
{
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    // While the session's whiteboard writes a text, the keys are its.
    const auto panel = view ? view->GetRemoteDesktopPanel() : nullptr;
    if (panel && panel->ForwardKeyToWhiteboard(true, 0, text))
    {
        return true;
    }
    klshared::KeyCommandBridge* bridge = view ? view->Keyboard() : nullptr;
    if (!bridge)
    {
        klhelper::Log(L"ClientWindowController: no key strokes, the remote screen has no keyboard",
                      klhelper::LogLevelWarning);
        return false;
    }
    // Committed text, as the platform's text input hands it over.
    klshared::LocalKeyEvent event;
    event.windowNumber = GetWindow()->GetNumber();
    view->GetTextInput().SetLastInputEvent(event);
    view->GetTextInput().InsertText(klhelper::Utf8ToUtf16(text));
    return true;
}

// Raw input comes at the partner's pixels, from the bottom left of its
// screen: a view that scales the picture maps its points back first.
bool ClientWindowController::SendPointer(const klplatform::PointerInput& input)
{
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    if (!view || !view->RemoteDesktop())
    {
        klhelper::Log(L"ClientWindowController: no mouse input, the remote screen has closed",
                      klhelper::LogLevelWarning);
        return false;
    }
    using Kind = klplatform::PointerInput::Kind;
    using Buttons = klplatform::PointerInput;
    // Back in the picture, the toolbar the top edge brought back hides.
    if (input.kind == Kind::Move && IsToolbarRevealed())
    {
        RevealToolbar(false);
    }
    // A button let go anywhere is no longer held.
    if (input.kind == Kind::Up)
    {
        m_heldButtons &= ~input.button;
    }
    const WindowSize bitmap = GetRemoteDesktopSize();
    const double x = input.x;
    const double y = input.y;
    if (!(x >= 0 && y >= 0 && x < bitmap.width && y <= bitmap.height))
    {
        klhelper::Log(L"ClientWindowController: no mouse input outside the remote screen",
                      klhelper::LogLevelWarning);
        return false;
    }
    LocalMouseEvent event;
    event.x = x;
    event.y = y;
    event.modifierFlags = klplatform::HeldModifierFlags();
    const bool down = input.kind == Kind::Down;
    if (down)
    {
        m_heldButtons |= input.button;
    }
    switch (input.kind)
    {
        case Kind::Move:
            // The window system reports a move with a button held as a drag
            // with that button, the left one first.
            if ((m_heldButtons & Buttons::kLeftButton) != 0)
            {
                event.type = LocalMouseEvent::LeftDragged;
            }
            else if ((m_heldButtons & Buttons::kRightButton) != 0)
            {
                event.type = LocalMouseEvent::RightDragged;
            }
            else if ((m_heldButtons & Buttons::kMiddleButton) != 0)
            {
                event.type = LocalMouseEvent::OtherDragged;
                event.buttonNumber = 2;
            }
            else
            {
                event.type = LocalMouseEvent::Moved;
            }
            break;
        case Kind::Down:
        case Kind::Up:
            if (input.button == klplatform::PointerInput::kLeftButton)
            {
                event.type = down ? LocalMouseEvent::LeftDown : LocalMouseEvent::LeftUp;
            }
            else if (input.button == klplatform::PointerInput::kRightButton)
            {
                event.type = down ? LocalMouseEvent::RightDown : LocalMouseEvent::RightUp;
            }
            else
            {
                event.type = down ? LocalMouseEvent::OtherDown : LocalMouseEvent::OtherUp;
                event.buttonNumber =
                    input.button == klplatform::PointerInput::kMiddleButton ? 2 : 3;
            }
            break;
        case Kind::Wheel:
            event.type = LocalMouseEvent::ScrollWheel;
            (input.horizontal ? event.scrollingDeltaX : event.scrollingDeltaY) = input.wheelDelta;
            break;
    }
    const klui::ImageSize size = view->BitmapResolution();
    view->GeneralMouseEvent(event, klui::ImageRect{0, 0, size.width, size.height});
    return true;
}

// A change of the modifier keys goes to the keyboard as the change of each
// key; a key going down types its characters, as typed text does (the
// keyboard sends other presses and releases as text only).
bool ClientWindowController::SendKey(const klplatform::KeyInput& input)
{
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    // While the session's whiteboard writes a text, the keys are its.
    const auto panel = view ? view->GetRemoteDesktopPanel() : nullptr;
    if (panel && panel->ForwardKeyToWhiteboard(input.down, input.keyCode, input.characters))
    {
        return true;
    }
    klshared::KeyCommandBridge* bridge = view ? view->Keyboard() : nullptr;
    if (!bridge)
    {
        klhelper::Log(L"ClientWindowController: no key input, the remote screen has no keyboard",
                      klhelper::LogLevelWarning);
        return false;
    }
    klshared::Keyboard& keyboard = bridge->GetKeyboard();
    AskAboutKeyCombinationsFor(keyboard);
    klshared::LocalKeyEvent event;
    event.windowNumber = GetWindow()->GetNumber();
    struct ModifierKey
    {
        std::uint32_t flag;
        std::uint16_t keyCode;
    };
    static constexpr ModifierKey kModifierKeys[] = {{klplatform::kShiftKeyFlag, 56},
                                                    {klplatform::kControlKeyFlag, 59},
                                                    {klplatform::kOptionKeyFlag, 58},
                                                    {klplatform::kCommandKeyFlag, 55}};
    for (const ModifierKey& modifier : kModifierKeys)
    {
        if (((m_sentModifierFlags ^ input.modifierFlags) & modifier.flag) == 0)
        {
            continue;
        }
        m_sentModifierFlags ^= modifier.flag;
        event.type = klshared::LocalKeyEvent::FlagsChanged;
        event.keyCode = modifier.keyCode;
        event.modifierFlags = m_sentModifierFlags;
        keyboard.ProcessKeyEvent(event);
    }
    event.type = input.down ? klshared::LocalKeyEvent::KeyDown : klshared::LocalKeyEvent::KeyUp;
    event.keyCode = input.keyCode;
    event.modifierFlags = input.modifierFlags;
    event.charactersIgnoringModifiers = klhelper::Utf8ToUtf16(input.characters);
    if (input.down && !input.characters.empty())
    {
        keyboard.ProcessString(event.charactersIgnoringModifiers, event);
    }
    else
    {
        keyboard.ProcessKeyEvent(event);
    }
    return true;
}

}  // namespace klgui
