#include "core/threads/RecurringTimer.h"

#include <chrono>
#include <set>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "core/errors/CException.h"
#include "core/io/CIOService.h"

namespace klhelper
{

namespace
{

// Every started timer until it is stopped or has fired for the last time.
struct TimerRegistry
{
    std::mutex mutex;
    std::set<std::shared_ptr<RecurringTimer>> timers;
};

TimerRegistry& Registry()
{
    // Never destroyed: timers left in it at exit must not be torn down after
    // the I/O service is gone.
    static TimerRegistry* const registry = new TimerRegistry;
    return *registry;
}

boost::asio::io_context& Service()
{
    boost::asio::io_context* service = CIOService::Instance();
    if (!service)
    {
        throw CException("RecurringTimer: the I/O service has been destroyed");
    }
    return *service;
}

}  // namespace

// A timer of the monotonic clock: a wall-clock timer would put a queue on
// the I/O service whose every wait reads and breaks down the time of day,
// and its expiries would move when the clock is set.
class RecurringTimer::DeadlineTimer
{
public:
    DeadlineTimer() : timer(Service()) {}

    boost::asio::steady_timer timer;
    // Whether the timer has an expiry yet: a fixed rate's next one is due an
    // interval after the last one, the first an interval from now.
    bool scheduled = false;
};

std::shared_ptr<RecurringTimer> RecurringTimer::Create(Callback callback,
                                                       boost::posix_time::time_duration interval,
                                                       bool startNow, bool repeat, bool fixedRate)
{
    std::shared_ptr<RecurringTimer> timer(
        new RecurringTimer(std::move(callback), interval, repeat, fixedRate));
    if (startNow)
    {
        timer->Start();
    }
    return timer;
}

RecurringTimer::RecurringTimer(Callback callback, boost::posix_time::time_duration interval,
                               bool repeat, bool fixedRate)
    : m_timer(std::make_unique<DeadlineTimer>()),
      m_callback(std::move(callback)),
      m_interval(interval),
      m_repeat(repeat),
      m_fixedRate(fixedRate)
{
}

RecurringTimer::~RecurringTimer() = default;

void RecurringTimer::Start()
{
    {
        TimerRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.timers.insert(shared_from_this());
    }
    Schedule();
}

void RecurringTimer::Schedule()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped)
    {
        return;
    }
    boost::asio::steady_timer& timer = m_timer->timer;
    const std::chrono::microseconds interval(m_interval.total_microseconds());
    if (m_fixedRate)
    {
        const auto base = m_timer->scheduled ? timer.expiry() : std::chrono::steady_clock::now();
        timer.expires_at(base + interval);
    }
    else
    {
        timer.expires_after(interval);
    }
    m_timer->scheduled = true;
    std::weak_ptr<RecurringTimer> weakSelf = shared_from_this();
    timer.async_wait(
        [weakSelf](const boost::system::error_code& error)
        {
            if (std::shared_ptr<RecurringTimer> self = weakSelf.lock())
            {
                self->OnExpiry(error);
            }
        });
}

void RecurringTimer::OnExpiry(const boost::system::error_code& error)
{
    if (!error)
    {
        RunCallback();
        if (m_repeat)
        {
            Schedule();
        }
    }
    TimerRegistry& registry = Registry();
    std::lock_guard<std::mutex> registryLock(registry.mutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped || !m_repeat)
    {
        // The caller's handler still holds a strong reference.
        registry.timers.erase(shared_from_this());
    }
}

void RecurringTimer::RunCallback()
{
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped || !m_callback)
        {
            return;
        }
        callback = m_callback;
        m_callbackRunning = true;
        m_callbackThread = std::this_thread::get_id();
    }

    // Also when the callback throws: Stop() on another thread must not wait
    // for a callback that has already left.
    struct RunningMark
    {
        RecurringTimer& owner;
        ~RunningMark()
        {
            std::lock_guard<std::mutex> lock(owner.m_mutex);
            owner.m_callbackRunning = false;
            owner.m_callbackFinished.notify_all();
        }
    } runningMark{*this};

    callback();
}

void RecurringTimer::Stop()
{
    MarkStopped();
    WaitForRunningCallback();
}

void RecurringTimer::MarkStopped()
{
    Callback released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        released = std::move(m_callback);
        m_callback = nullptr;
        m_stopped = true;
        m_timer->timer.cancel();
    }
    // `released` is destroyed here, outside the lock: what it captured may
    // stop this timer again from its destructor.
}

void RecurringTimer::WaitForRunningCallback()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::thread::id caller = std::this_thread::get_id();
    m_callbackFinished.wait(
        lock, [this, caller] { return !m_callbackRunning || m_callbackThread == caller; });
}

void RecurringTimer::StopAll()
{
    std::vector<std::shared_ptr<RecurringTimer>> stopped;
    {
        TimerRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const std::shared_ptr<RecurringTimer>& timer : registry.timers)
        {
            timer->MarkStopped();
            stopped.push_back(timer);
        }
    }
    for (const std::shared_ptr<RecurringTimer>& timer : stopped)
    {
        timer->WaitForRunningCallback();
    }
}

}  // namespace klhelper
