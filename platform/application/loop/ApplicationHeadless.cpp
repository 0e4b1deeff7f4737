#include "platform/application/loop/Application.h"

#include "platform/application/loop/MainLoop.h"

namespace klplatform
{

Application& Application::Instance()
{
    static Application application;
    return application;
}

int Application::Run()
{
    m_running = true;
    m_terminating = false;
    if (m_delegate)
    {
        MainLoop::Instance().Post(
            [this]
            {
                if (m_delegate)
                {
                    m_delegate->ApplicationWillFinishLaunching();
                    m_delegate->ApplicationDidFinishLaunching();
                }
            });
    }
    const int status = MainLoop::Instance().Run();
    m_running = false;
    return status;
}

void Application::Terminate()
{
    MainLoop::Instance().Post([this] { HandleTerminate(true); });
}

void Application::TerminateWithoutAsking()
{
    MainLoop::Instance().Post([this] { HandleTerminate(false); });
}

void Application::HandleTerminate(bool ask)
{
    if (m_terminating)
    {
        return;
    }
    if (ask && m_delegate &&
        m_delegate->ApplicationShouldTerminate() == ApplicationDelegate::TerminateReply::Cancel)
    {
        return;
    }
    m_terminating = true;
    if (m_delegate)
    {
        m_delegate->ApplicationWillTerminate();
    }
    MainLoop::Instance().Stop(0);
}

void Application::Activate()
{
    m_active = true;
    if (m_delegate)
    {
        m_delegate->ApplicationDidBecomeActive();
    }
}

void Application::SetQuitEventHandler(std::function<void(const std::string& reason)> handler)
{
    m_quitEventHandler = std::move(handler);
}

void Application::DeliverQuitEvent(const std::string& reason)
{
    if (m_quitEventHandler)
    {
        m_quitEventHandler(reason);
    }
}

}  // namespace klplatform
