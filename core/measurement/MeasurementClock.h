#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klhelper
{

// The time and randomness a bandwidth estimator works with. The estimator
// asks only this object, so tests drive a manual clock and a fixed jitter
// instead of sleeping. Implementations are called from any thread.
class IMeasurementClock
{
public:
    virtual ~IMeasurementClock();

    // The low 32 bits of the monotonic millisecond clock; due times wrap with it.
    virtual std::uint32_t NowMilliseconds() = 0;
    // Microseconds of the monotonic clock; only differences count.
    virtual std::int64_t NowMicroseconds() = 0;
    // A uniformly distributed number in [minimum, maximum].
    virtual std::uint32_t RandomNumber(std::uint32_t minimum, std::uint32_t maximum) = 0;
};

// A source of random numbers in [minimum, maximum], for callers that bring
// their own generator.
using RandomNumberSource = std::function<std::uint32_t(std::uint32_t, std::uint32_t)>;

// The system's clock: GetTickCount for milliseconds, the monotonic clock for
// microseconds. Without a source the random numbers come from a generator
// freshly seeded by the operating system's random device on every call.
std::shared_ptr<IMeasurementClock> CreateSystemMeasurementClock(
    RandomNumberSource randomSource = RandomNumberSource());

}  // namespace klhelper
