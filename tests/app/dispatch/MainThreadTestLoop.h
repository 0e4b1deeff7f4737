#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "platform/application/loop/MainLoop.h"

namespace kltest
{

// A main loop of its own that counts what is posted to it, so that a test can
// wait until another thread's work is queued.
class CountingMainLoop : public klplatform::MainLoop
{
public:
    CountingMainLoop() : m_loop(klplatform::MainLoop::Create()) {}

    int Run() override { return m_loop->Run(); }
    void Stop(int exitCode = 0) override { m_loop->Stop(exitCode); }
    bool IsRunning() const override { return m_loop->IsRunning(); }
    bool IsLoopThread() const override { return m_loop->IsLoopThread(); }
    void Post(Work work) override
    {
        // The work may run, and the test end with this loop, before the
        // count goes up: the count is held apart from the loop.
        const std::shared_ptr<std::atomic<int>> posted = m_posted;
        m_loop->Post(std::move(work));
        ++*posted;
    }
    void PostDelayed(std::chrono::milliseconds delay, Work work) override
    {
        m_loop->PostDelayed(delay, std::move(work));
    }
    bool RunUntil(const std::function<bool()>& done) override { return m_loop->RunUntil(done); }
    void WatchSignals(const std::vector<int>& signals, std::function<void(int)> handler) override
    {
        m_loop->WatchSignals(signals, std::move(handler));
    }
    void SetErrorHook(ErrorHook hook) override { m_loop->SetErrorHook(std::move(hook)); }
    ObserverId AddBeforeWaitObserver(Work observer) override
    {
        return m_loop->AddBeforeWaitObserver(std::move(observer));
    }
    void RemoveBeforeWaitObserver(ObserverId id) override { m_loop->RemoveBeforeWaitObserver(id); }

    int Posted() const { return *m_posted; }
    // Waits (at most five seconds) until `count` posts have been made.
    bool WaitForPosted(int count) const
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (*m_posted < count && std::chrono::steady_clock::now() < limit)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return *m_posted >= count;
    }

private:
    std::unique_ptr<klplatform::MainLoop> m_loop;
    const std::shared_ptr<std::atomic<int>> m_posted = std::make_shared<std::atomic<int>>(0);
};

// A MainThreadCall made on the test's thread, which is then the main thread,
// over a loop of its own; RunWith runs the loop on that thread.
class MainThreadTestLoop
{
public:
    MainThreadTestLoop()
        : loop(std::make_unique<CountingMainLoop>()), call(std::make_shared<MainThreadCall>(*loop))
    {
    }

    // Runs `body` as the first unit of work, and the loop until it is stopped.
    int RunWith(const std::function<void()>& body)
    {
        loop->Post(body);
        return loop->Run();
    }

    std::unique_ptr<CountingMainLoop> loop;
    std::shared_ptr<MainThreadCall> call;
};

}  // namespace kltest
