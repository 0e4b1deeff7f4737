#include "media/statistics/TickDivider.h"

namespace klmultimedia
{

void TickDivider::SetPeriod(std::uint32_t period, std::int32_t step)
{
    m_period = period;
    m_step = step;
}

void TickDivider::Step()
{
    if (m_period == 0)
    {
        return;  // not configured: no event could ever be full
    }
    const auto period = static_cast<std::int64_t>(m_period);
    const std::int64_t total = static_cast<std::int64_t>(m_step) + m_remainder;
    m_remainder = static_cast<std::int32_t>(total % period);
    for (std::int64_t event = total / period; event > 0; --event)
    {
        m_fired();
    }
}

boost::signals2::connection TickDivider::Connect(const Signal::slot_type& slot)
{
    return m_fired.connect(slot);
}

}  // namespace klmultimedia
