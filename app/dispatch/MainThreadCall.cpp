/*
 * Carries functions from other threads to the main loop, each boxed in an operation object that
 * the queued lambda keeps alive. A caller that must wait also gets a promise, settled by whichever
 * comes first: the run, Close, or the loop dropping the lambda. MainThreadCall keeps weak
 * references to these waiting calls, so that its list does not prevent a dropped one from being
 * destroyed and reporting itself.
 */
#include "app/dispatch/MainThreadCall.h"

#include <algorithm>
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
        // Looked up when work arrives, not when the poster is made, so a poster kept across
        // start-up or shutdown follows the current state.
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

// The outcome of one Call from another thread. When the queued call is
// dropped unrun (its run of the loop ended), the last reference goes without
// an outcome and the waiting caller hears that instead of waiting for ever;
// Close settles it the same way before that. Settled once, under its mutex.
class PendingMainThreadCall
{
public:
    ~PendingMainThreadCall()
    {
        Abandon("MainThreadCall::Call(): the main loop ended before the function ran");
    }

    std::future<void> Future() { return m_promise.get_future(); }

    void Run(MainThreadOperationObject& box)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // After Close the caller has already left with an exception, so the function must not
            // run any more.
            if (m_settled)
            {
                return;
            }
        }
        std::exception_ptr error;
        try
        {
            // Runs without the mutex: a function that calls Close comes back to Abandon on this
            // same object and would deadlock on it.
            box.Start();
        }
        catch (...)
        {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Close may have settled the promise during the run, and setting it a second time would
        // throw std::future_error.
        if (m_settled)
        {
            return;
        }
        m_settled = true;
        if (error)
        {
            m_promise.set_exception(error);
        }
        else
        {
            m_promise.set_value();
        }
    }

    void Abandon(const char* why)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_settled)
        {
            m_settled = true;
            m_promise.set_exception(std::make_exception_ptr(klhelper::CException(why)));
        }
    }

private:
    std::mutex m_mutex;
    std::promise<void> m_promise;
    bool m_settled = false;
};

MainThreadCall::MainThreadCall(klplatform::MainLoop& loop)
    : m_loop(loop), m_mainThread(std::this_thread::get_id())
{
    // The hook captures nothing, so it stays valid after this instance is gone.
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
    auto pending = std::make_shared<PendingMainThreadCall>();
    std::future<void> done = pending->Future();
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // The test and the registration share one lock, so a call is either refused here or in the
        // list that Close takes.
        if (m_closed)
        {
            throw klhelper::CException(
                "MainThreadCall::Call(): the main thread is shutting down and runs no more calls");
        }
        // Sweeps out finished calls, whose weak pointers have expired, so the list does not grow
        // with each call.
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [](const std::weak_ptr<PendingMainThreadCall>& each)
                                       { return each.expired(); }),
                        m_pending.end());
        m_pending.push_back(pending);
    }
    m_loop.Post([pending, box] { pending->Run(*box); });
    // The lambda must hold the last reference. If this one stayed, a lambda dropped unrun would
    // not destroy the pending call, and get() would block for ever.
    pending.reset();
    done.get();
}

void MainThreadCall::Close()
{
    std::vector<std::weak_ptr<PendingMainThreadCall>> pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_closed = true;
        pending.swap(m_pending);
    }
    for (const auto& each : pending)
    {
        // A failed lock means the call has run or was dropped, and its destructor takes care of
        // the outcome.
        if (const auto call = each.lock())
        {
            call->Abandon(
                "MainThreadCall::Call(): the main thread shut down before the function ran");
        }
    }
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
    // From another thread this takes two steps: if the scheduling step reaches the main thread
    // after 20 ms, a delay of 50 ms ends no earlier than 70 ms after the request.
    Post(
        [&loop, function, delayMilliseconds]
        {
            auto box = MainThreadOperationObject::InitWithMainThreadOperation(function);
            loop.PostDelayed(std::chrono::milliseconds(delayMilliseconds), [box] { box->Start(); });
        });
}
