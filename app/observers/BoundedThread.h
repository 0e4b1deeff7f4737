#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace klgui
{

// Runs one function on a thread of its own, started by the constructor, and
// joins it with a time limit. The function must return once its owner asks
// it to (each owner has its own way of waking it).
//
// JoinWithin and destruction belong to the owning thread. Destroying the
// object on its own thread (from inside the function) is a programming
// error that ends the process, since the thread cannot join itself.
class BoundedThread
{
public:
    explicit BoundedThread(std::function<void()> function);
    // Joins a thread that is still attached, within the default limit.
    ~BoundedThread();
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;

    static constexpr std::chrono::milliseconds kDefaultJoinLimit{5000};

    // Waits at most `limit` for the function to return and joins the thread;
    // true when it returned in time. When it did not, the overrun is logged
    // at the error level and the join waits on, since the function still
    // uses its owner's state. Returns true at once when already joined.
    bool JoinWithin(std::chrono::milliseconds limit);
    bool IsOwnThread() const;

private:
    std::future<void> m_finished;
    std::thread m_thread;
};

}  // namespace klgui
