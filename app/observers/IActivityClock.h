#pragma once

#include <cstdint>
#include <memory>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/threads/CEvent.h"

namespace klgui
{

// Where the activity observer takes the time from and how its thread
// sleeps; tests put in a clock of their own so that they need not wait.
// Called from the observer's thread and its owner's threads.
class IActivityClock
{
public:
    virtual ~IActivityClock() = default;

    // The local wall-clock time, with microseconds.
    virtual boost::posix_time::ptime Now() = 0;
    // Waits on the event until `deadline` at the latest (a deadline that has
    // passed: no wait) and returns its state, klhelper::CEvent::TimedOut when
    // the time ran out. A deadline rather than a span, so that the time the
    // caller computed it from and the time the wait starts cannot differ.
    virtual std::int32_t WaitUntil(klhelper::CEvent& event, boost::posix_time::ptime deadline) = 0;

    // The system's clock, and a real wait on the event.
    static std::shared_ptr<IActivityClock> System();
};

}  // namespace klgui
