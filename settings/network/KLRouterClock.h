#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <functional>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "settings/network/DurationTimer.h"

namespace boost
{
namespace signals2
{
class connection;
}
}  // namespace boost

namespace klhelper
{
class ISettings;
}

namespace klnetwork
{

// The router clock as far as the transport settings create it: it keeps its
// duration timer, has no router time until one arrives, and plans a request
// for the router's time when the machine comes online without one. Sending
// the request belongs to the router link, which is not part of this layer;
// the clock only records the planned delay. Always owned by a shared pointer.
//
// Threads: any thread; one mutex guards the state. The login-state handler
// runs in the thread that changes "Is_Logged_In".
class KLRouterClock : public std::enable_shared_from_this<KLRouterClock>
{
public:
    using TimeSlot = std::function<void(const std::wstring& isoTime)>;

    explicit KLRouterClock(std::shared_ptr<klclientbase::IDurationTimer> timer);
    ~KLRouterClock();

    // Not-a-date-time until a router time arrived.
    boost::posix_time::ptime GetRouterTime() const;
    // The delay in seconds of the planned router-time request, if any.
    std::optional<int> GetScheduledRequestDelay() const;
    const std::shared_ptr<klclientbase::IDurationTimer>& GetDurationTimer() const
    {
        return m_timer;
    }

    // Watches "Is_Logged_In" of `settings`: a change from false to true plans
    // a request at once when there is no router time yet. The handler holds
    // only a weak reference to the clock and does nothing once it is gone.
    void ConnectLoginStateHandler(klhelper::ISettings& settings);

    void ScheduleNextRequest(int delaySeconds);

    // The keep-alive client's control of the clock. The clock is stopped from
    // construction until Start; while stopped it plans no request. Stop drops
    // a planned request; Reset forgets the router time after the login was
    // lost and plans a request at once, so the next login asks again.
    void Start();
    void Stop();
    void Reset();
    bool IsStopped() const;

    // Records the router's time and tells the time signal's slots, with the
    // time in ISO 8601 basic form, on the calling thread after the lock is
    // released. A time that is not a real time is stored but not signalled.
    void SetRouterTime(const boost::posix_time::ptime& time);
    boost::signals2::connection ConnectTimeChanged(const TimeSlot& slot);

private:
    void OnLoginStateChanged(klhelper::ISettings& settings, bool wasLoggedIn);

    const std::shared_ptr<klclientbase::IDurationTimer> m_timer;
    mutable std::mutex m_mutex;
    boost::posix_time::ptime m_routerTime;
    std::optional<int> m_scheduledDelay;
    bool m_stopped = true;
    struct TimeSignal;
    const std::unique_ptr<TimeSignal> m_timeSignal;
};

}  // namespace klnetwork
