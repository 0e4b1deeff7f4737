#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace klclientbase
{

// A pending answer registered in a CTimedCallback: it hears exactly one of
// OnTimeout and OnCancel from the registry, unless whoever takes it out of the
// registry delivers the answer itself. Held by shared pointers.
class CTimedCallbackBase
{
public:
    using Clock = std::chrono::steady_clock;
    // The deadline of a callback without a time-out.
    static constexpr Clock::time_point Never = Clock::time_point::max();

    CTimedCallbackBase() = default;
    CTimedCallbackBase(const CTimedCallbackBase&) = delete;
    CTimedCallbackBase& operator=(const CTimedCallbackBase&) = delete;

    // The time-out passed (on the registry's thread, without its lock).
    virtual void OnTimeout() = 0;
    // The wait was cancelled (on the stopping or cancelling thread, without
    // the registry's lock).
    virtual void OnCancel() = 0;
    virtual ~CTimedCallbackBase();

    // The monotonic deadline set by the registration; none before it.
    std::optional<Clock::time_point> GetDeadline() const;
    void SetDeadline(Clock::time_point deadline);

private:
    static constexpr Clock::rep kUnregistered = Clock::duration::min().count();
    std::atomic<Clock::rep> m_deadline{kUnregistered};
};

// Deliver one outcome; an exception that escapes the handler is logged and
// goes no further, so that the other callbacks still hear theirs.
void DeliverTimeout(CTimedCallbackBase& callback);
void DeliverCancel(CTimedCallbackBase& callback);

}  // namespace klclientbase
