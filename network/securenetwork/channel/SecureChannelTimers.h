#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace klencrypt
{

// The time of the secure channel: the monotonic clock of its idle checks and
// the one-shot timers of its time-outs. The program uses the system's clock
// and the I/O service; tests move a manual clock.
class SecureChannelTimers
{
public:
    // A scheduled call; Cancel (or the owner's release of the handle) does
    // not stop the call: it runs it at once with `expired` false unless it
    // has run already.
    class ScheduledCall
    {
    public:
        virtual ~ScheduledCall();
        virtual void Cancel() = 0;
    };

    // Runs once: with true when the delay has passed, with false when the
    // call is cancelled first. Never under a lock of the timers.
    using Call = std::function<void(bool expired)>;

    virtual ~SecureChannelTimers();

    virtual std::uint64_t NowMilliseconds() = 0;
    // The handle cancels the call when it is destroyed.
    virtual std::shared_ptr<ScheduledCall> Schedule(std::chrono::milliseconds delay, Call call) = 0;
};

// Milliseconds of the monotonic clock; calls on the I/O worker through the
// core's recurring timers (one shot each). Any thread.
std::shared_ptr<SecureChannelTimers> CreateSystemSecureChannelTimers();

}  // namespace klencrypt
