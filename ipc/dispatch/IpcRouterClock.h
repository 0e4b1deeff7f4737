#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace klhelper
{
class BCommand;
}

namespace klinterprocessbase
{

// Receiver of the network side's router time (control type 107, parameter 1:
// the time in the basic ISO 8601 form, "20141213T101500", fractions of a
// second allowed). Keeps the last valid time with the monotonic tick of its
// arrival. Any thread.
class IpcRouterClock
{
public:
    struct RouterTime
    {
        boost::posix_time::ptime time;
        std::chrono::steady_clock::time_point arrival;
    };

    void ReceviedRouterTime(const klhelper::BCommand& command);
    // The text's time; not-a-date-time when it does not parse, logged with
    // `logContext` unless that is null. The proxy-password request's
    // expiration time has the same form.
    static boost::posix_time::ptime ParseRouterTime(
        const std::wstring& text,
        const wchar_t* logContext = L"IpcRouterClock::ReceviedRouterTime");

    std::optional<RouterTime> GetRouterTime() const;

private:
    mutable std::mutex m_mutex;
    std::optional<RouterTime> m_last;
};

}  // namespace klinterprocessbase
