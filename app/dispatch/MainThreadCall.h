#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/application/loop/MainLoop.h"

class PendingMainThreadCall;

// Runs function objects on the main thread, the thread that constructed the
// instance and runs the main loop: synchronously, asynchronously or after a
// delay. Any thread may call it; it has no lock (its fields are set once, in
// the constructor, before the instance is published).
//
// Work posted through it must not throw: the loop logs what escapes and goes
// on. Call is the exception: it hands the function's exception to its caller.
class MainThreadCall
{
public:
    using Function = std::function<void()>;

    // Records the calling thread as the main thread; the work goes to
    // `loop`, whose errors are from now on logged at level 400.
    explicit MainThreadCall(klplatform::MainLoop& loop = klplatform::MainLoop::Instance());
    MainThreadCall(const MainThreadCall&) = delete;
    MainThreadCall& operator=(const MainThreadCall&) = delete;

    bool IsMainThread() const;

    // Runs the function on the main thread and returns after it ran. On the
    // main thread (and on the loop's thread) it runs inline. From another
    // thread the caller blocks; the loop serves the call also during a modal
    // RunUntil. Throws what the function threw, and klhelper::CException
    // when the loop's run ended with the call still queued, or the main
    // thread closed calls (Close) before it ran.
    void Call(const Function& function);
    // The main thread is shutting down and serves no more calls from other
    // threads: the waiting ones, and every later one, hear it at once (a
    // thread the shutdown joins must not wait for it for ever). Call on the
    // main thread; functions run inline there as ever.
    void Close();
    // On the main thread runs the function inline before returning; on any
    // other thread queues it like PostAsync.
    void Post(const Function& function);
    // Always queues the function and returns at once, also on the main thread.
    void PostAsync(const Function& function);
    // Runs the function on the main thread no earlier than
    // `delayMilliseconds` after the scheduling step reached the main thread
    // (at once on the main thread); 0 or less runs on a later turn.
    void PostDelayed(const Function& function, std::int32_t delayMilliseconds);

private:
    klplatform::MainLoop& m_loop;
    const std::thread::id m_mainThread;
    std::mutex m_pendingMutex;
    bool m_closed = false;
    // The calls from other threads not yet run, settled by Close.
    std::vector<std::weak_ptr<PendingMainThreadCall>> m_pending;
};

// The process-wide instance: set by the application's start-up, reset by its
// shutdown, empty before and after. Access it only through the two functions
// below (atomic); a reader uses the counted copy it got.
extern std::shared_ptr<MainThreadCall> g_mainThreadCall;

std::shared_ptr<MainThreadCall> GetMainThreadCall();
void SetMainThreadCall(std::shared_ptr<MainThreadCall> instance);

// Hands work to the main thread on a later turn: through the process-wide
// instance, or the process's main loop while there is none.
std::function<void(std::function<void()>)> MainThreadPoster();
