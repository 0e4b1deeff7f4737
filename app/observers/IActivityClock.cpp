/*
 * Supplies the real clock for timing activities: local time from Boost, and a wait that turns a
 * deadline into a span for the event.
 */
#include "app/observers/IActivityClock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace klgui
{

namespace
{

class SystemActivityClock final : public IActivityClock
{
public:
    boost::posix_time::ptime Now() override
    {
        return boost::posix_time::microsec_clock::local_time();
    }

    std::int32_t WaitUntil(klhelper::CEvent& event, boost::posix_time::ptime deadline) override
    {
        // Reads the time again, so a deadline of 12:00:05 reached at 12:00:02 gives a wait of
        // 3000000 microseconds.
        const boost::posix_time::time_duration timeout = deadline - Now();
        const std::int64_t microseconds = timeout.is_negative() ? 0 : timeout.total_microseconds();
        return event.Wait(klhelper::CEvent::Timeout(microseconds));
    }
};

}  // namespace

std::shared_ptr<IActivityClock> IActivityClock::System()
{
    return std::make_shared<SystemActivityClock>();
}

}  // namespace klgui
