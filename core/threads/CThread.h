#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace klhelper
{

// The program's one wrapper of a thread: runs one function on a thread of its
// own, started by Start.
//
// Start, Stop, the joins and destruction belong to the owning thread. Stop
// only raises the flag that the function may poll (IsStopRequested) and never
// interrupts it; owners with another way of waking the function (an event, a
// wait they interrupt) use it before they join. An exception that leaves the
// function is logged at the error level; it ends the function, not the
// process.
//
// Every join has a time limit. When the function has not returned within it,
// the overrun is logged at the error level and the join waits on: the
// function still uses its owner's state, so returning would let the owner
// free that state under it. The log line shows which shutdown hangs.
//
// The function may destroy its own CThread (and must touch nothing of it
// afterwards): the destructor cannot join the thread it runs on, so it hands
// the thread over to a process-wide joiner that joins it once it has ended,
// at the next such hand-over or at process exit. No thread is detached.
class CThread
{
public:
    static constexpr std::chrono::milliseconds kDefaultJoinLimit{5000};

    explicit CThread(std::function<void()> function);
    // Joins a thread that is still attached within kDefaultJoinLimit (the
    // owner has asked the function to return first), or hands it over when
    // called on the thread itself.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread. Throws CException while a thread is still attached
    // (Start again only after a join).
    void Start();
    void Stop();
    bool IsStopRequested() const;

    // Waits at most `limit` for the function to return and joins the thread,
    // waiting on as described above; true when the function returned in
    // time. True at once when no thread is attached; false at once, logged,
    // on the thread itself.
    bool JoinWithin(std::chrono::milliseconds limit);
    // JoinWithin(kDefaultJoinLimit).
    void Join();
    // Waits at most `limit` for the function to return, without joining;
    // true when it has returned or no thread is attached.
    bool WaitForEnd(std::chrono::milliseconds limit) const;
    // Whether the caller runs on this object's thread.
    bool IsOwnThread() const;

private:
    struct Run;

    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    // The current run's end; shared with its thread.
    std::shared_ptr<Run> m_run;
    // Shared with the running thread, so that the function stays alive while
    // it runs even when it destroys this object.
    std::shared_ptr<const std::function<void()>> m_function;
};

}  // namespace klhelper
