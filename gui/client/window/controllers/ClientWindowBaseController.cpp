#include "gui/client/window/controllers/ClientWindowBaseController.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <boost/variant/get.hpp>

#include "core/bytes/PropertyValue.h"
#include "core/logging/Logging.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/window/controllers/RemoteControlWindowLayout.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/mainwindow/controls/toolbar/WindowToolbar.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/menus/WindowsMenu.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

WindowSize BaseSizeOf(klui::ImageSize size)
{
    return WindowSize{size.width, size.height};
}

bool BaseIsEmpty(WindowSize size)
{
    return size.width <= 0 || size.height <= 0;
}

}  // namespace

double ClientWindowBaseController::MaxScalingFactor(WindowSize original, WindowSize available)
{
    if (BaseIsEmpty(original))
    {
        return 1.0;
    }
    if (original.width <= available.width && original.height <= available.height)
    {
        return 1.0;
    }
    if (original.height * available.width > original.width * available.height)
    {
        return available.height / original.height;
    }
    return available.width / original.width;
}

ClientWindowBaseController::ClientWindowBaseController(
    const std::weak_ptr<ClientWindowMediator>& mediator)
    : m_mediator(mediator), m_window(klplatform::HeadlessWindow::Create(""))
{
    m_window->SetRemembersPlace(
        [](const klplatform::WindowFrame& frame)
        {
            if (const auto settings = klshared::GetUserSettings())
            {
                const std::vector<int> rect = {static_cast<int>(std::lround(frame.x)),
                                               static_cast<int>(std::lround(frame.y)),
                                               static_cast<int>(std::lround(frame.width)),
                                               static_cast<int>(std::lround(frame.height))};
                settings->SetProperty(klgui::UserSettingsGUIKeys::ClientWindowRect,
                                      klhelper::PropertyValue(rect), false,
                                      klhelper::ChangedByUser);
            }
        });
}

ClientWindowBaseController::~ClientWindowBaseController()
{
    m_window->SetRemembersPlace(nullptr);
}

void ClientWindowBaseController::RestorePlace()
{
    // Once the window is shown and has the size of the partner's screen.
    if (m_placeRestored || !m_window->IsVisible() || m_window->GetFrame().height <= 0)
    {
        return;
    }
    m_placeRestored = true;
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return;
    }
    const klhelper::PropertyValue stored =
        settings->GetPropertyValue(klgui::UserSettingsGUIKeys::ClientWindowRect);
    const auto* rect = boost::get<std::vector<int>>(&stored);
    if (!rect || rect->size() != 4 || (*rect)[2] <= 0 || (*rect)[3] <= 0)
    {
        return;
    }
    // The stored place and size, inside the screen's visible frame as it is
    // now: the screen may have shrunk or gone since.
    const klplatform::WindowFrame limit = klplatform::MainScreenVisibleFrame();
    klplatform::WindowFrame frame = m_window->GetFrame();
    const double top = static_cast<double>((*rect)[1]) + (*rect)[3];
    frame.width = limit.width > 0 ? std::min<double>((*rect)[2], limit.width) : (*rect)[2];
    frame.height = limit.height > 0 ? std::min<double>((*rect)[3], limit.height) : (*rect)[3];
    frame.x = std::clamp<double>((*rect)[0], limit.x,
                                 std::max(limit.x, limit.x + limit.width - frame.width));
    frame.y = std::clamp<double>(top - frame.height, limit.y,
                                 std::max(limit.y, limit.y + limit.height - frame.height));
    m_window->SetFrame(frame);
    m_window->ShowAtFrame();
    FrameChanged();
}

std::shared_ptr<ClientWindowMediator> ClientWindowBaseController::GetMediator() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mediator.lock();
}

void ClientWindowBaseController::ResetMediator()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mediator.reset();
}

klplatform::WindowFrame ClientWindowBaseController::MaxFrameRect() const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fullScreen || m_duringEnterFullScreen)
        {
            return klplatform::MainScreenFrame();
        }
    }
    return klplatform::MainScreenVisibleFrame();
}

bool ClientWindowBaseController::IsToolbarHiddenByFullScreen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return (m_fullScreen || m_duringEnterFullScreen) && m_autoHideToolbar && !m_toolbarRevealed;
}

void ClientWindowBaseController::RevealToolbar(bool revealed)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_fullScreen || !m_autoHideToolbar || m_toolbarRevealed == revealed)
        {
            return;
        }
        m_toolbarRevealed = revealed;
    }
    FullScreenChanged();
}

bool ClientWindowBaseController::IsToolbarRevealed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_toolbarRevealed;
}

double ClientWindowBaseController::CalcToolbarHeight() const
{
    return HasToolbar() && !IsToolbarHiddenByFullScreen() ? WindowToolbar::kHeight : 0;
}

WindowSize ClientWindowBaseController::BorderSize() const
{
    // The headless window has no frame of its own around its content; the
    // toolbar takes the top of the content, the status bar its bottom.
    return WindowSize{0, CalcToolbarHeight() + RemoteControlWindowLayout::kStatusBarHeight};
}

double ClientWindowBaseController::GetMaxScalingFactor() const
{
    const klplatform::WindowFrame limit = MaxFrameRect();
    const WindowSize border = BorderSize();
    return MaxScalingFactor(GetOriginalRemoteSize(),
                            WindowSize{limit.width - border.width, limit.height - border.height});
}

WindowSize ClientWindowBaseController::GetRemoteDesktopSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_remoteDesktopSize;
}

WindowSize ClientWindowBaseController::GetOriginalRemoteSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_originalRemoteSize;
}

int ClientWindowBaseController::GetScalingMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scalingMode;
}

void ClientWindowBaseController::SetScalingMode(int mode)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scalingMode = mode;
    }
    UpdateScalingMode();
}

bool ClientWindowBaseController::HasToolbar() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hasToolbar;
}

void ClientWindowBaseController::SetHasToolbar(bool hasToolbar)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasToolbar = hasToolbar;
}

WindowSize ClientWindowBaseController::GetViewSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_viewSize;
}

void ClientWindowBaseController::SetViewFrame(WindowSize size)
{
    bool coversScreen = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_viewSize = size;
        coversScreen = m_fullScreen || m_duringEnterFullScreen;
    }
    klplatform::WindowFrame frame = m_window->GetFrame();
    frame.width = size.width;
    frame.height = size.height + BorderSize().height;
    if (coversScreen)
    {
        // The view, centred, scaled to its size; the window is the screen.
        frame = klplatform::MainScreenFrame();
    }
    m_window->SetFrame(frame);
    if (!coversScreen)
    {
        RestorePlace();
    }
    FrameChanged();
}

void ClientWindowBaseController::UpdateRemoteDesktopSize()
{
    const auto mediator = GetMediator();
    const auto viewMediator = mediator ? mediator->GetClientViewMediator() : nullptr;
    if (!viewMediator)
    {
        return;
    }
    const WindowSize bitmap = BaseSizeOf(viewMediator->BitmapResolution());
    if (BaseIsEmpty(bitmap))
    {
        return;
    }
    WindowSize original = BaseSizeOf(viewMediator->RemoteOriginalResolution());
    if (BaseIsEmpty(original))
    {
        original = bitmap;
    }
    WindowSize old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the partner's scaling of its picture: the window keeps its
        // size.
        m_sizeUpdateCausedByServerScaling = original == m_originalRemoteSize;
        m_originalRemoteSize = original;
        old = m_remoteDesktopSize;
        m_remoteDesktopSize = bitmap;
    }
    RemoteDesktopSizeChanged(old, bitmap);
}

void ClientWindowBaseController::RemoteDesktopSizeChanged(WindowSize old, WindowSize now)
{
    if (GetScalingMode() == kActualPixels)
    {
        const WindowSize view = GetViewSize();
        if (view.width > now.width || view.height > now.height)
        {
            SetViewFrame(now);
        }
        UpdateWindowSize();
    }
    else if (old != now)
    {
        UpdateWindowSize();
    }
    const auto mediator = GetMediator();
    if (!m_window->IsVisible() && mediator &&
        mediator->GetDisplayMode() == ClientWindowMediator::kDisplayClientWindow)
    {
        BringToFront();
    }
    StateChanged();
}

void ClientWindowBaseController::UpdateWindowSize()
{
    WindowSize target;
    bool byServer = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        byServer = m_sizeUpdateCausedByServerScaling;
        m_sizeUpdateCausedByServerScaling = false;
        target = m_viewSize;
    }
    if (!byServer || BaseIsEmpty(target))
    {
        const WindowSize original = GetOriginalRemoteSize();
        const double factor = GetMaxScalingFactor();
        target =
            WindowSize{std::floor(original.width * factor), std::floor(original.height * factor)};
    }
    if (BaseIsEmpty(target))
    {
        klhelper::Log(
            L"-[ClientWindowBaseController updateWindowSize] newWindowRect is NSZeroRect!",
            klhelper::LogLevelError);
        return;
    }
    if (GetScalingMode() == kActualPixels)
    {
        // The view shows the bitmap at one to one, inside the window.
        const WindowSize bitmap = GetRemoteDesktopSize();
        const klplatform::WindowFrame limit = MaxFrameRect();
        target = WindowSize{std::min(bitmap.width, limit.width),
                            std::min(bitmap.height, limit.height - BorderSize().height)};
    }
    SetViewFrame(WindowSize{std::max(1.0, target.width), std::max(1.0, target.height)});
    StateChanged();
}

void ClientWindowBaseController::UpdateScalingMode()
{
    UpdateWindowSize();
    UserChangeClientView();
}

void ClientWindowBaseController::UserChangeClientView()
{
    const int mode = GetScalingMode();
    if (mode == kActualPixels)
    {
        return;
    }
    const auto mediator = GetMediator();
    const auto viewMediator = mediator ? mediator->GetClientViewMediator() : nullptr;
    if (viewMediator)
    {
        const WindowSize view = GetViewSize();
        viewMediator->PanelScalingChanged(klui::ImageSize{view.width, view.height});
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resizedByUser = false;
}

bool ClientWindowBaseController::IsFullScreen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fullScreen;
}

bool ClientWindowBaseController::IsDuringEnterFullScreen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_duringEnterFullScreen;
}

bool ClientWindowBaseController::AutoHideToolbar() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_autoHideToolbar;
}

bool ClientWindowBaseController::CloseSessionAfterFullscreen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closeSessionAfterFullscreen;
}

void ClientWindowBaseController::ToggleFullScreen()
{
    bool leave = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_duringEnterFullScreen || m_closed)
        {
            return;
        }
        leave = m_fullScreen;
    }
    if (!leave)
    {
        const klplatform::WindowFrame before = m_window->GetFrame();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frameBeforeFullScreen = before;
        }
        WindowWillEnterFullScreen();
        WillUseFullScreenPresentationOptions(0);
        m_window->SetFullScreen(true);
        WindowDidEnterFullScreen();
        return;
    }
    // The window system gives the window its frame from before back.
    klplatform::WindowFrame before;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        before = m_frameBeforeFullScreen;
    }
    m_window->SetFullScreen(false);
    m_window->SetFrame(before);
    WindowDidExitFullScreen();
}

void ClientWindowBaseController::WindowWillEnterFullScreen()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_duringEnterFullScreen = true;
        // Decided anew by the presentation options of this entry.
        m_autoHideToolbar = false;
        m_toolbarRevealed = false;
    }
    FullScreenChanged();
    SetScalingMode(kScaled);
}

unsigned ClientWindowBaseController::WillUseFullScreenPresentationOptions(unsigned proposed)
{
    const WindowSize bitmap = GetRemoteDesktopSize();
    const bool tooTall = bitmap.height + CalcToolbarHeight() > klplatform::MainScreenFrame().height;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_autoHideToolbar = tooTall;
    }
    unsigned options = proposed;
    if (tooTall)
    {
        options |= kPresentationAutoHideToolbar | kPresentationAutoHideDock;
    }
    else
    {
        options &= ~kPresentationAutoHideToolbar;
    }
    FullScreenChanged();
    return options | kPresentationFullScreen;
}

void ClientWindowBaseController::WindowDidEnterFullScreen()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_duringEnterFullScreen = false;
        m_fullScreen = true;
    }
    // The window now covers the screen: the view is fitted into it.
    UpdateWindowSize();
    UserChangeClientView();
    FullScreenChanged();
}

void ClientWindowBaseController::WindowDidExitFullScreen()
{
    bool closeNow = false;
    bool closing = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fullScreen = false;
        m_toolbarRevealed = false;
        closeNow = std::exchange(m_closeSessionAfterFullscreen, false);
        closing = m_closingFromFullScreen;
    }
    FullScreenChanged();
    if (closeNow)
    {
        // Close goes on itself; a close from the toolbar happens now.
        if (!closing && WindowShouldClose())
        {
            Close();
        }
        return;
    }
    UpdateWindowSize();
    UserChangeClientView();
}

void ClientWindowBaseController::CloseAfterLeavingFullScreen()
{
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        full = m_fullScreen;
        m_closeSessionAfterFullscreen = full;
    }
    if (full)
    {
        ToggleFullScreen();
    }
    else if (WindowShouldClose())
    {
        Close();
    }
}

void ClientWindowBaseController::BringToFront()
{
    ShowWindow();
    klplatform::MakeKeyAndOrderFront(m_window->GetNumber());
}

void ClientWindowBaseController::ShowWindow()
{
    m_window->Show();
    RestorePlace();
    klplatform::AddToWindowsMenu(m_window);
}

void ClientWindowBaseController::OrderOut()
{
    klplatform::RemoveFromWindowsMenu(m_window->GetNumber());
    m_window->Hide();
}

bool ClientWindowBaseController::IsVisible() const
{
    return m_window->IsVisible();
}

bool ClientWindowBaseController::WindowShouldClose()
{
    const auto mediator = GetMediator();
    return !mediator || mediator->ShouldCloseWindow(true);
}

void ClientWindowBaseController::Close()
{
    bool leaveFullScreen = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
        {
            return;
        }
        leaveFullScreen = m_fullScreen;
        if (leaveFullScreen)
        {
            m_closeSessionAfterFullscreen = true;
            m_closingFromFullScreen = true;
        }
    }
    if (leaveFullScreen)
    {
        ToggleFullScreen();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
        {
            return;
        }
        m_closed = true;
        m_closingFromFullScreen = false;
    }
    klplatform::RemoveFromWindowsMenu(m_window->GetNumber());
    m_window->Hide();
    if (const auto mediator = GetMediator())
    {
        mediator->WindowDidClose(false);
    }
}

}  // namespace klgui
