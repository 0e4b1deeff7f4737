#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"

#include <mutex>

#include "app/dispatch/MainThreadCall.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "platform/application/loop/MainLoop.h"

namespace klgui
{
namespace
{

std::mutex g_environmentMutex;
MessageBoxEnvironment g_environment;

}  // namespace

MessageBoxEnvironment MessageBoxEnvironment::Get()
{
    std::lock_guard<std::mutex> lock(g_environmentMutex);
    MessageBoxEnvironment environment = g_environment;
    if (!environment.loop)
    {
        environment.loop = &klplatform::MainLoop::Instance();
    }
    if (!environment.timers)
    {
        environment.timers = GuiTimerSource::MainLoop();
    }
    return environment;
}

void MessageBoxEnvironment::Set(MessageBoxEnvironment environment)
{
    std::lock_guard<std::mutex> lock(g_environmentMutex);
    g_environment = std::move(environment);
}

void RunOnMainThreadAndWait(const std::function<void()>& work)
{
    const auto call = GetMainThreadCall();
    if (!call)
    {
        work();
        return;
    }
    call->Call(work);
}

void PostToMainThread(const std::function<void()>& work)
{
    const auto call = GetMainThreadCall();
    if (!call)
    {
        work();
        return;
    }
    call->PostAsync(work);
}

}  // namespace klgui
