#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <boost/date_time/posix_time/ptime.hpp>

namespace klshared
{

// Where the router time keeper reads its local tick count.
class IRouterTimeSource
{
public:
    virtual ~IRouterTimeSource() = default;
    // The millisecond tick count, wrapping at 32 bits.
    virtual std::uint32_t GetTickCount() = 0;
    // A value the keeper only forwards (the router clock's request bound).
    virtual std::uint64_t GetSourceValue() = 0;
};

// The router's time as last received, advanced by the local tick count.
// Any thread: the stored time and tick count are read and written together
// under one mutex; the tick count is read before it is taken.
class RouterTimeKeeper
{
public:
    explicit RouterTimeKeeper(std::shared_ptr<IRouterTimeSource> source);

    void SetRouterTime(const boost::posix_time::ptime& routerTime);
    // The stored time plus the ticks since; not a date time when none is
    // stored, or when the tick count did not move forward (the same
    // millisecond, a wrap-around, after Reset).
    boost::posix_time::ptime GetRouterTime() const;
    void Reset();
    std::uint64_t GetSourceValue() const { return m_source->GetSourceValue(); }

private:
    const std::shared_ptr<IRouterTimeSource> m_source;
    mutable std::mutex m_mutex;
    boost::posix_time::ptime m_routerTime;
    std::uint32_t m_storedTick = 0;
};

}  // namespace klshared
