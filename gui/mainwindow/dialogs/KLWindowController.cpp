#include "gui/mainwindow/dialogs/KLWindowController.h"

#include <mutex>

#include "app/ui/Translation.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/controls/KLBackgroundView.h"
#include "gui/mainwindow/controls/ViewLayout.h"
#include "platform/application/loop/Application.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

std::mutex& BlockerMutex()
{
    static std::mutex mutex;
    return mutex;
}

KLWindowController::RemoteInputBlocker& Blocker()
{
    static KLWindowController::RemoteInputBlocker blocker;
    return blocker;
}

}  // namespace

void KLWindowController::SetRemoteInputBlocker(RemoteInputBlocker blocker)
{
    std::lock_guard<std::mutex> lock(BlockerMutex());
    Blocker() = std::move(blocker);
}

KLWindowController::KLWindowController(std::string title)
    : m_window(klplatform::HeadlessWindow::Create(std::move(title)))
{
    m_window->Center();
}

KLWindowController::~KLWindowController()
{
    // Someone may still hold the window: its buttons must not reach this
    // controller any more.
    m_window->SetButtons({});
    m_window->SetCloseHandler(nullptr);
    m_window->Hide();
}

std::shared_ptr<klplatform::HeadlessView> KLWindowController::ViewForBackground() const
{
    return m_window->GetContentView();
}

void KLWindowController::AwakeFromNib()
{
    TranslateWindowStrings();
    m_window->Center();
    SetKLBackground();
    OrganizeButtonBar(*m_window->GetContentView());
}

void KLWindowController::TranslateWindowStrings()
{
    klui::TranslateWindowStrings(*m_window);
}

void KLWindowController::SetKLBackground()
{
    KLBackgroundView::BackgroundWithID(BackgroundID(), ViewForBackground(), ScaleBackground(),
                                       UseCustomBackgroundColor());
}

bool KLWindowController::ShouldBringToFront() const
{
    const auto defaults = ::KLUserDefaults::GetKLUserDefaults();
    return defaults && defaults->BoolForKey(L"Always_Online");
}

void KLWindowController::BringToFront()
{
    ShowWindowOnly();
    klplatform::MakeKeyAndOrderFront(m_window->GetNumber());
    klplatform::Application::Instance().Activate();
}

void KLWindowController::ShowWindow()
{
    if (ShouldBringToFront())
    {
        BringToFront();
    }
    else
    {
        ShowWindowOnly();
    }
    RemoteInputBlocker blocker;
    {
        std::lock_guard<std::mutex> lock(BlockerMutex());
        blocker = Blocker();
    }
    if (blocker)
    {
        blocker(WindowNumber());
    }
    else
    {
        klhelper::Log(
            L"KLWindowController: no incoming-session side keeps remote input from "
            L"window " +
                std::to_wstring(WindowNumber()),
            klhelper::LogLevelInfo);
    }
    WindowDidShow();
}

void KLWindowController::ShowWindowBelowCursorPositionWithModifier(
    const klplatform::ViewPoint& offset)
{
    klplatform::WindowFrame frame = m_window->GetFrame();
    const klplatform::ViewPoint mouse = klplatform::PointerLocation();
    frame.x = mouse.x + offset.x;
    frame.y = mouse.y - frame.height + offset.y;
    m_window->SetFrame(frame);
    ShowWindowInVisibleScreen();
}

void KLWindowController::ShowWindowBelowView(const klplatform::HeadlessView& view,
                                             const klplatform::ViewPoint& offset)
{
    klplatform::WindowFrame frame = m_window->GetFrame();
    const klplatform::WindowFrame onScreen = view.GetFrameOnScreen();
    frame.x = onScreen.x + offset.x;
    frame.y = onScreen.y - frame.height + offset.y;
    m_window->SetFrame(frame);
    ShowWindowInVisibleScreen();
}

void KLWindowController::ShowWindowInVisibleScreen()
{
    klplatform::WindowFrame frame = m_window->GetFrame();
    const klplatform::WindowFrame visible = klplatform::MainScreenVisibleFrame();
    if (frame.x + frame.width > visible.x + visible.width)
    {
        frame.x = visible.x + visible.width - frame.width;
    }
    if (visible.y > frame.y)
    {
        frame.y = visible.y;
    }
    m_window->SetFrame(frame);
    ShowWindow();
}

std::int64_t KLWindowController::WindowNumber() const
{
    return m_window->GetNumber();
}

bool KLWindowController::IsVisible() const
{
    return m_window->IsVisible() || klplatform::IsMiniaturized(m_window->GetNumber());
}

bool KLWindowController::IsMiniaturized() const
{
    return klplatform::IsMiniaturized(m_window->GetNumber());
}

bool KLWindowController::IsWindowKeyWindow() const
{
    return klplatform::KeyWindowNumber() == m_window->GetNumber();
}

void KLWindowController::ShowWindowOnly()
{
    // The window does not hold its controller: a close after the controller
    // went away only hides it. (A controller not owned by a shared pointer
    // keeps the plain hiding close.)
    if (!weak_from_this().expired())
    {
        m_window->SetCloseHandler(
            [weak = weak_from_this(), window = std::weak_ptr<klplatform::HeadlessWindow>(m_window)]
            {
                if (const auto self = weak.lock())
                {
                    self->CloseButtonPressed();
                }
                else if (const auto orphan = window.lock())
                {
                    orphan->Hide();
                }
            });
    }
    m_window->Show();
}

void KLWindowController::Close()
{
    // WindowWillClose may drop the last reference to this controller.
    const auto keepAlive = weak_from_this().lock();
    WindowWillClose();
    m_window->Hide();
}

}  // namespace klgui
