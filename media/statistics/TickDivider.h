#pragma once

#include <cstdint>

#include <boost/signals2/signal.hpp>

namespace klmultimedia
{

// Turns steps of one size into events of another: each Step adds the step
// to the remainder and fires once for every full period collected, carrying
// the rest forward (period 320, step 480 fires once, twice, once, …). Fires
// synchronously in the caller's thread; not thread-safe.
class TickDivider
{
public:
    using Signal = boost::signals2::signal<void()>;

    void SetPeriod(std::uint32_t period) { SetPeriod(period, 1); }
    void SetPeriod(std::uint32_t period, std::int32_t step);
    void Step();
    boost::signals2::connection Connect(const Signal::slot_type& slot);

private:
    Signal m_fired;
    std::uint32_t m_period = 0;
    std::int32_t m_step = 0;
    std::int32_t m_remainder = 0;
};

}  // namespace klmultimedia
