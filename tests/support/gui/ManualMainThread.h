#pragma once

// A main thread that the test drives by hand: constructed on the test's
// thread, it installs a MainThreadCall over a loop of its own whose work runs
// only when the test says so. Call and Post on the test's thread run inline
// (as on the real main thread); PostAsync, PostDelayed and every call from
// another thread queue, and RunPending / ServeOne run them. A Call from
// another thread waits until the test serves it, so a test can look at the
// state while the other thread waits (ServeOne waits for the call to arrive).
// The previous process-wide instance comes back with the destructor; work
// still queued then is dropped unrun, which fails a waiting Call with the
// loop's "ended" exception instead of leaving it waiting.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "platform/application/loop/MainLoop.h"

namespace kltest
{

class ManualLoop : public klplatform::MainLoop
{
public:
    int Run() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stopped = false;
        while (!m_stopped)
        {
            if (m_queue.empty())
            {
                m_arrived.wait(lock);
                continue;
            }
            Work work = Take(lock);
            lock.unlock();
            work();
            lock.lock();
        }
        return m_exitCode;
    }
    void Stop(int exitCode = 0) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_exitCode = exitCode;
        m_arrived.notify_all();
    }
    bool IsRunning() const override { return false; }
    // Never: a Call on the test's thread runs inline because it is the main
    // thread, and one from another thread must queue.
    bool IsLoopThread() const override { return false; }
    void Post(Work work) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(work));
        m_arrived.notify_all();
    }
    // Delayed work waits for RunDelayed, whatever its delay.
    void PostDelayed(std::chrono::milliseconds /*delay*/, Work work) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delayed.push_back(std::move(work));
    }
    bool RunUntil(const std::function<bool()>& done) override
    {
        while (!done())
        {
            if (!RunOne(std::chrono::milliseconds(0)))
            {
                return false;
            }
        }
        return true;
    }
    void WatchSignals(const std::vector<int>& /*signals*/,
                      std::function<void(int)> /*handler*/) override
    {
    }
    void SetErrorHook(ErrorHook hook) override { m_errorHook = std::move(hook); }
    ObserverId AddBeforeWaitObserver(Work /*observer*/) override { return ++m_lastObserver; }
    void RemoveBeforeWaitObserver(ObserverId /*id*/) override {}

    // Waits up to `timeout` for queued work and runs one unit; false when
    // none came.
    bool RunOne(std::chrono::milliseconds timeout)
    {
        Work work;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_arrived.wait_for(lock, timeout, [this] { return !m_queue.empty(); }))
            {
                return false;
            }
            work = Take(lock);
        }
        work();
        return true;
    }
    int RunDelayed()
    {
        std::vector<Work> delayed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            delayed.swap(m_delayed);
        }
        for (Work& work : delayed)
        {
            Post(std::move(work));
        }
        return static_cast<int>(delayed.size());
    }
    std::size_t Pending() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.size();
    }
    // Waits up to `timeout` until work is queued, without running it.
    bool WaitForWork(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, timeout, [this] { return !m_queue.empty(); });
    }
    // Drops what is queued; the function objects go outside the lock (a
    // dropped Call wakes its caller from their destructor).
    void Drop()
    {
        std::deque<Work> queue;
        std::vector<Work> delayed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            queue.swap(m_queue);
            delayed.swap(m_delayed);
        }
    }

private:
    Work Take(std::unique_lock<std::mutex>& /*held*/)
    {
        Work work = std::move(m_queue.front());
        m_queue.pop_front();
        return work;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Work> m_queue;
    std::vector<Work> m_delayed;
    bool m_stopped = false;
    int m_exitCode = 0;
    ErrorHook m_errorHook;
    ObserverId m_lastObserver = 0;
};

class ManualMainThread
{
public:
    // Long enough for another thread of the test to reach its Call; a
    // passing test never waits this long.
    static constexpr std::chrono::milliseconds kServeTimeout{5000};

    ManualMainThread()
        : m_previous(GetMainThreadCall()),
          m_loop(std::make_unique<ManualLoop>()),
          m_call(std::make_shared<MainThreadCall>(*m_loop))
    {
        SetMainThreadCall(m_call);
    }
    ~ManualMainThread()
    {
        SetMainThreadCall(m_previous);
        m_loop->Drop();
    }
    ManualMainThread(const ManualMainThread&) = delete;
    ManualMainThread& operator=(const ManualMainThread&) = delete;

    // Runs what is queued, also what that work queues; the number of units.
    int RunPending()
    {
        int count = 0;
        while (m_loop->RunOne(std::chrono::milliseconds(0)))
        {
            ++count;
        }
        return count;
    }
    // Waits for one unit of work (a Call from another thread) and runs it;
    // false when none came in time.
    bool ServeOne(std::chrono::milliseconds timeout = kServeTimeout)
    {
        return m_loop->RunOne(timeout);
    }
    // Waits until work is queued (another thread's Call arrived) and leaves
    // it queued; false when none came in time.
    bool WaitForWork(std::chrono::milliseconds timeout = kServeTimeout)
    {
        return m_loop->WaitForWork(timeout);
    }
    // Delayed work becomes due and runs.
    int RunDelayed()
    {
        m_loop->RunDelayed();
        return RunPending();
    }
    std::size_t Pending() const { return m_loop->Pending(); }
    MainThreadCall& Call() { return *m_call; }

private:
    std::shared_ptr<MainThreadCall> m_previous;
    std::unique_ptr<ManualLoop> m_loop;
    std::shared_ptr<MainThreadCall> m_call;
};

}  // namespace kltest
