#pragma once

#include <chrono>
#include <cstdint>

namespace klasiolib
{

// The one clock of every transport time-out and time stamp: the monotonic
// clock plus an offset that only tests move (AdvanceForTests), so that a test
// can let 110 seconds pass without sleeping. Timers on this clock
// (TransportTimer) notice a moved clock within a few milliseconds.
//
// Any thread.
struct TransportClock
{
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<TransportClock, duration>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;

    // Milliseconds and whole seconds since an arbitrary start.
    static std::uint64_t NowMilliseconds() noexcept;
    static std::uint64_t NowSeconds() noexcept;

    // Moves the clock forward. From the first call on, waiting timers look at
    // the clock at least every few milliseconds; the program never calls it.
    static void AdvanceForTests(duration step) noexcept;
    // Whether AdvanceForTests was ever called in this process.
    static bool IsAdvancedByTests() noexcept;
};

}  // namespace klasiolib
