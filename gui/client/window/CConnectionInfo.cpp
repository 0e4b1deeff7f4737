#include "gui/client/window/CConnectionInfo.h"

#include <functional>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "gui/client/window/ConnectionInfoController.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

// Runs `work` on the main thread: at once when called there, else queued
// without waiting.
void ConnectionInfoOnMainThread(std::function<void()> work)
{
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->Post(work);
        return;
    }
    // Before the application's start-up made its instance (and after its
    // shutdown), the process's main loop is the main thread.
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    if (loop.IsLoopThread())
    {
        work();
    }
    else
    {
        loop.Post(std::move(work));
    }
}

}  // namespace

// What the main thread's work shares with the bridge; touched on the main
// thread only, apart from the constants.
struct CConnectionInfo::Window
{
    const std::weak_ptr<CServerClientBaseGUI> session;
    const std::weak_ptr<CRemoteDesktop> remoteDesktop;
    const std::wstring partnerName;
    const std::shared_ptr<GuiTimerSource> timers;

    std::shared_ptr<ConnectionInfoController> controller;
    // The bridge went: a Show still queued shows nothing.
    bool closed = false;

    void Show()
    {
        if (closed)
        {
            return;
        }
        if (controller && controller->GetWindow()->IsVisible())
        {
            controller->ShowWindow();
            return;
        }
        // A window that closed itself (its session ended) is made anew: it
        // looks at its session once more and closes again if it is over.
        controller =
            ShowConnectionInfo(session.lock(), remoteDesktop, {}, partnerName, nullptr, timers);
    }

    void Close()
    {
        closed = true;
        if (const auto shown = std::exchange(controller, nullptr))
        {
            shown->Close();
        }
    }
};

CConnectionInfo::CConnectionInfo(const std::weak_ptr<CServerClientBaseGUI>& session,
                                 const std::weak_ptr<CRemoteDesktop>& remoteDesktop,
                                 const std::wstring& partnerName,
                                 std::shared_ptr<GuiTimerSource> timers)
    : m_window(std::make_shared<Window>(
          Window{session, remoteDesktop, partnerName, std::move(timers), nullptr, false}))
{
}

CConnectionInfo::~CConnectionInfo()
{
    ConnectionInfoOnMainThread([window = m_window] { window->Close(); });
}

void CConnectionInfo::Show()
{
    ConnectionInfoOnMainThread([window = m_window] { window->Show(); });
}

std::shared_ptr<ConnectionInfoController> CConnectionInfo::GetController() const
{
    return m_window->controller;
}

}  // namespace klgui
