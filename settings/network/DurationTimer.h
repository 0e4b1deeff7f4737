#pragma once

#include <cstdint>

// Session-framework records that the transport settings need before the
// session layer exists; they move there with it.
namespace klclientbase
{

// A monotonic millisecond clock with which time spans are measured (only
// differences of its readings count).
class IDurationTimer
{
public:
    virtual ~IDurationTimer() = default;
    virtual std::uint64_t GetMilliseconds() const = 0;
    // The milliseconds left before the low 32 bits of the count wrap.
    virtual std::uint32_t GetMillisecondsUntilWrap() const = 0;
};

// The platform's monotonic duration clock (klhelper::GetTickCount). Holds no
// data; any thread.
class DurationClock_Darwin : public IDurationTimer
{
public:
    std::uint64_t GetMilliseconds() const override;
    // The bitwise complement of the count's low 32 bits.
    std::uint32_t GetMillisecondsUntilWrap() const override;
};

}  // namespace klclientbase
