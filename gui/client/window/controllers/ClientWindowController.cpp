#include "gui/client/window/controllers/ClientWindowController.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "app/ui/Translation.h"

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

#include "gui/client/screen/RemoteScreenPicture.h"
#include "gui/client/screen/view/ClientViewMediator.h"

#include "gui/client/window/ReconnectSheet.h"

#include "gui/client/window/controllers/RemoteControlWindowLayout.h"

#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/toolbar/ClientWindowToolbarController.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuController.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuProperties.h"

#include "platform/application/windows/WindowStack.h"

#include "platform/application/windows/views/ContainerViews.h"

namespace klgui
{
namespace
{

using Keys = ClientRemoteProperties;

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
    // Most changes leave the menus as they are: the window then keeps them
    // and prints nothing again.
    if (auto changed = m_toolbarController->GetMenuController()->ChangedMenus())
    {
        GetWindow()->SetMenus(std::move(*changed));
    }
}

void ClientWindowController::OnMediator(void (ClientWindowMediator::*action)())
{
    if (const auto mediator = GetMediator())
    {
        ((*mediator).*action)();
    }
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

}  // namespace klgui
