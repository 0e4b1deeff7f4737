#include "app/dispatch/MainThreadCall.h"

#include <chrono>
#include <exception>
#include <future>
#include <string>
#include <utility>

#include "app/dispatch/MainThreadOperationObject.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

std::shared_ptr<MainThreadCall> g_mainThreadCall;

std::shared_ptr<MainThreadCall> GetMainThreadCall()
{
    return std::atomic_load(&g_mainThreadCall);
}

void SetMainThreadCall(std::shared_ptr<MainThreadCall> instance)
{
    std::atomic_store(&g_mainThreadCall, std::move(instance));
}

std::function<void(std::function<void()>)> MainThreadPoster()
{
    return [](std::function<void()> work)
    {
        if (const auto mainThread = GetMainThreadCall())
        {
            mainThread->PostAsync(work);
        }
        else
        {
            klplatform::MainLoop::Instance().Post(std::move(work));
        }
    };
}

namespace
{
// The outcome of one Call from another thread. When the queued call is
// dropped unrun (its run of the loop ended), the last reference goes without
// an outcome and the waiting caller hears that instead of waiting for ever.
class PendingCall
{
public:
    ~PendingCall()
    {
        if (!m_settled)
        {
            m_promise.set_exception(std::make_exception_ptr(klhelper::CException(
                "MainThreadCall::Call(): the main loop ended before the function ran")));
        }
    }

    std::future<void> Future() { return m_promise.get_future(); }

    void Run(MainThreadOperationObject& box)
    {
        try
        {
            box.Start();
            m_promise.set_value();
        }
        catch (...)
        {
            m_promise.set_exception(std::current_exception());
        }
        m_settled = true;
    }

private:
    std::promise<void> m_promise;
    bool m_settled = false;
};
}  // namespace

MainThreadCall::MainThreadCall(klplatform::MainLoop& loop)
    : m_loop(loop), m_mainThread(std::this_thread::get_id())
{
    m_loop.SetErrorHook(
        [](const std::string& message)
        { klhelper::Log(klhelper::Utf8ToWString(message), klhelper::LogLevelCritical); });
}

bool MainThreadCall::IsMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

void MainThreadCall::Call(const Function& function)
{
    // Waiting on the loop's own thread would never end.
    if (IsMainThread() || m_loop.IsLoopThread())
    {
        function();
        return;
    }
    auto box = MainThreadOperationObject::InitWithMainThreadOperation(function);
    auto pending = std::make_shared<PendingCall>();
    std::future<void> done = pending->Future();
    m_loop.Post([pending, box] { pending->Run(*box); });
    pending.reset();
    done.get();
}

void MainThreadCall::Post(const Function& function)
{
    if (IsMainThread())
    {
        function();
        return;
    }
    PostAsync(function);
}

void MainThreadCall::PostAsync(const Function& function)
{
    auto box = MainThreadOperationObject::InitWithMainThreadOperation(function);
    m_loop.Post([box] { box->Start(); });
}

void MainThreadCall::PostDelayed(const Function& function, std::int32_t delayMilliseconds)
{
    // The step needs only the loop, which outlives this instance.
    klplatform::MainLoop& loop = m_loop;
    Post(
        [&loop, function, delayMilliseconds]
        {
            auto box = MainThreadOperationObject::InitWithMainThreadOperation(function);
            loop.PostDelayed(std::chrono::milliseconds(delayMilliseconds), [box] { box->Start(); });
        });
}
