#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace klhelper
{

// An event that carries a value: a waiter blocks until another thread sets a
// non-zero state and receives that state. Callers give the values their
// meaning, except 2, which a wait that timed out writes itself.
//
// Waits and time-outs run on the monotonic clock, so changes of the wall clock
// neither shorten nor extend a wait. Every operation may be called from any
// thread.
class CEvent
{
public:
    using Timeout = std::chrono::microseconds;

    // Passed to Wait for a wait without a time limit.
    static constexpr Timeout NoTimeout = Timeout::max();
    // The state a timed-out wait leaves behind.
    static constexpr std::int32_t TimedOut = 2;

    explicit CEvent(bool autoReset);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Blocks until the state is non-zero or the time-out has passed, and
    // returns the state; a time-out sets the state to 2 (TimedOut) first. A
    // non-zero state, including a 2 left by an earlier time-out, is returned
    // at once. With auto reset the state is cleared before returning.
    std::int32_t Wait(Timeout timeout = NoTimeout);

    // Stores the value and wakes one waiter, or every waiter with notifyAll.
    void Set(std::int32_t value, bool notifyAll = false);
    // Set, but only when the state is 0: a value already there (a request
    // that must not be lost to a mere wake-up) stays.
    void SetIfClear(std::int32_t value, bool notifyAll = false);
    void Reset();
    // Clears the state when it has any bit of the mask set (ResetIf(2) clears
    // a time-out result without losing a real one).
    void ResetIf(std::int32_t mask);
    // The current state (0 when not set).
    std::int32_t IsSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::int32_t m_state = 0;
    const bool m_autoReset;
};

}  // namespace klhelper
