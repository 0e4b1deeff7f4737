#pragma once

#include <functional>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "core/threads/SignalConnectionDeclarations.h"

namespace klnetwork
{

// A time that all machines agree on. The invalid time (not a date time)
// stands for "not known".
class IKLClock
{
public:
    using TimeCallback = std::function<void(const boost::posix_time::ptime& time)>;
    using TimeReceivedSlot = std::function<void(const std::wstring& isoTime)>;

    virtual ~IKLClock() = default;

    // The time now, or the invalid time; asking may start a request.
    virtual boost::posix_time::ptime GetTime() = 0;
    // Forgets the time and asks again at once.
    virtual void Reset() = 0;
    // Calls `callback` with the time as soon as there is one (at once when
    // it is known or the clock is stopped).
    virtual void SetTimeAvailableCallback(TimeCallback callback) = 0;
    // The slot hears the text of every valid time received.
    virtual boost::signals2::connection ConnectTimeReceived(const TimeReceivedSlot& slot) = 0;
    virtual void Stop() = 0;
    virtual void Start() = 0;
};

}  // namespace klnetwork
