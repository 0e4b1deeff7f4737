#include "app/dispatch/MainThreadDispatcher.h"

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"

namespace klgui
{

std::shared_ptr<MainThreadDispatcher> MainThreadDispatcher::GetInstance()
{
    // A function-local static is the once-guard: concurrent first callers
    // wait for the one that constructs, and a construction that throws is
    // tried again by the next call.
    static const std::shared_ptr<MainThreadDispatcher> instance =
        std::make_shared<MainThreadDispatcher>();
    return instance;
}

MainThreadDispatcher::~MainThreadDispatcher() = default;

void MainThreadDispatcher::Post(const std::function<void()>& function)
{
    const std::shared_ptr<MainThreadCall> mainThreadCall = GetMainThreadCall();
    if (mainThreadCall)
    {
        mainThreadCall->PostAsync(function);
        return;
    }
    if (klhelper::GetLogLevel() <= klhelper::LogLevelError)
    {
        klhelper::Log(L"MainThreadDispatcher::Post(): MainThreadCall is dead!",
                      klhelper::LogLevelError);
    }
}

}  // namespace klgui
