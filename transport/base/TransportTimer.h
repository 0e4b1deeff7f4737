#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{
class IOStrand;
}

namespace klasiolib
{

// A deadline timer of the transport on TransportClock whose completions run
// on the owner's strand. Keeps boost.asio out of the headers of the
// connections and carriers that hold timers.
//
// Threads: every call on the owner's strand (the timer object is not safe
// against concurrent calls). Setting a new wait or cancelling completes a
// pending wait with operation_aborted; a handler that sees that error does
// nothing. Completions still queued after the timer is destroyed run with
// operation_aborted, so a handler must hold what it uses.
class TransportTimer
{
public:
    using Handler = std::function<void(const boost::system::error_code&)>;

    explicit TransportTimer(klhelper::IOStrand& strand);
    ~TransportTimer();
    TransportTimer(const TransportTimer&) = delete;
    TransportTimer& operator=(const TransportTimer&) = delete;

    // Cancels a pending wait and waits `after` from now.
    void Start(std::chrono::microseconds after, Handler handler);
    void Cancel();

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

}  // namespace klasiolib
