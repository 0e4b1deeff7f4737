#include "gui/client/window/controllers/ClientWindowBaseController.h"

#include <algorithm>
#include <cmath>

#include "core/logging/Logging.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/window/controllers/RemoteControlWindowLayout.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/mainwindow/controls/toolbar/WindowToolbar.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/WindowsMenu.h"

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
}

ClientWindowBaseController::~ClientWindowBaseController() = default;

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
    return klplatform::MainScreenVisibleFrame();
}

double ClientWindowBaseController::CalcToolbarHeight() const
{
    return HasToolbar() ? WindowToolbar::kHeight : 0;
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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_viewSize = size;
    }
    klplatform::WindowFrame frame = m_window->GetFrame();
    frame.width = size.width;
    frame.height = size.height + BorderSize().height;
    m_window->SetFrame(frame);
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

void ClientWindowBaseController::BringToFront()
{
    ShowWindow();
    klplatform::MakeKeyAndOrderFront(m_window->GetNumber());
}

void ClientWindowBaseController::ShowWindow()
{
    m_window->Show();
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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
        {
            return;
        }
        m_closed = true;
    }
    klplatform::RemoveFromWindowsMenu(m_window->GetNumber());
    m_window->Hide();
    if (const auto mediator = GetMediator())
    {
        mediator->WindowDidClose(false);
    }
}

}  // namespace klgui
