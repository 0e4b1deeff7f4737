#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{

// Runs a callback after an interval, once or repeatedly, on the process-wide
// I/O service (CIOService). A started timer is kept alive by a process-wide
// registry until it is stopped or, without repeat, has fired once; StopAll()
// stops every registered timer at shutdown.
//
// Schedules: with fixed rate each expiry is the previous expiry plus the
// interval, so a slow callback is followed by the next call at once and the
// calls stay on the grid of the first expiry; otherwise the next expiry is one
// interval after the previous callback returned.
//
// Threads: the callback runs on the I/O worker, never with a timer lock held.
// Start() and Stop() may be called from any thread, Stop() also from inside
// the callback. Once Stop() has returned the callback is never called again:
// called from another thread while the callback runs, Stop() waits until it
// has returned (so the callback must not wait for the thread calling Stop()).
// Stopping is final. The callback may drop the last outside reference to its
// timer: the running expiry keeps the timer alive until it has finished.
class RecurringTimer : public std::enable_shared_from_this<RecurringTimer>
{
public:
    using Callback = std::function<void()>;

    static std::shared_ptr<RecurringTimer> Create(Callback callback,
                                                  boost::posix_time::time_duration interval,
                                                  bool startNow, bool repeat = true,
                                                  bool fixedRate = false);

    ~RecurringTimer();
    RecurringTimer(const RecurringTimer&) = delete;
    RecurringTimer& operator=(const RecurringTimer&) = delete;

    // Registers the timer and schedules its first expiry. Throws
    // std::bad_weak_ptr when the timer is not owned by a shared pointer.
    void Start();

    // Clears the callback, marks the timer stopped and cancels the pending
    // wait. Safe to call more than once.
    void Stop();

    static void StopAll();

private:
    class DeadlineTimer;

    RecurringTimer(Callback callback, boost::posix_time::time_duration interval, bool repeat,
                   bool fixedRate);

    void Schedule();
    void OnExpiry(const boost::system::error_code& error);
    void RunCallback();
    // Stop() is these two steps; StopAll() does the first for every timer
    // under the registry lock and waits afterwards, so that a running
    // callback that starts another timer cannot deadlock with it.
    void MarkStopped();
    void WaitForRunningCallback();

    std::unique_ptr<DeadlineTimer> m_timer;
    std::mutex m_mutex;  // guards every member below
    Callback m_callback;
    bool m_stopped = false;
    const boost::posix_time::time_duration m_interval;
    const bool m_repeat;
    const bool m_fixedRate;
    bool m_callbackRunning = false;
    std::thread::id m_callbackThread;
    std::condition_variable m_callbackFinished;
};

}  // namespace klhelper
