#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace klhelper
{

// Runs one function on a thread of its own. The function polls
// IsStopRequested; Stop only raises the flag and never interrupts the thread.
//
// Start, Stop, Join and destruction belong to the owning thread. The function
// may destroy its own CThread: the destructor then cannot join the thread it
// runs on, so it hands the thread over to a process-wide joiner that joins it
// once it has ended (at the next such hand-over or at process exit). No thread
// is ever detached.
class CThread
{
public:
    explicit CThread(std::function<void()> function);
    // Joins a thread that is still attached; the owner calls Stop first.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread. Throws CException while a thread is still attached
    // (Start again only after Join).
    void Start();
    void Stop();
    bool IsStopRequested() const;
    // Waits without a time limit for the thread to end; returns at once on
    // the thread itself and when no thread is attached.
    void Join();

private:
    bool IsOwnThread() const;

    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<std::thread::id> m_threadId{std::thread::id()};
    // Shared with the running thread, so that the function stays alive while
    // it runs even when it destroys this object.
    std::shared_ptr<const std::function<void()>> m_function;
};

}  // namespace klhelper
