#include "gui/widgets/base/WidgetMainThread.h"

#include <exception>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"

namespace klgui
{

void RunOnWidgetMainThread(const std::function<void()>& work)
{
    const std::shared_ptr<MainThreadCall> main = GetMainThreadCall();
    try
    {
        if (main)
        {
            main->Call(work);
        }
        else
        {
            work();
        }
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"Widget main-thread call failed", error);
    }
}

void PostToWidgetMainThread(const std::function<void()>& work)
{
    if (const std::shared_ptr<MainThreadCall> main = GetMainThreadCall())
    {
        main->PostAsync(work);
        return;
    }
    work();
}

void RunOrPostOnWidgetMainThread(const std::function<void()>& work)
{
    if (const std::shared_ptr<MainThreadCall> main = GetMainThreadCall())
    {
        main->Post(work);
        return;
    }
    work();
}

bool IsWidgetMainThread()
{
    const std::shared_ptr<MainThreadCall> main = GetMainThreadCall();
    return !main || main->IsMainThread();
}

}  // namespace klgui
