#include "network/routerclock/RouterTimeKeeper.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace klshared
{

RouterTimeKeeper::RouterTimeKeeper(std::shared_ptr<IRouterTimeSource> source)
    : m_source(std::move(source))
{
}

void RouterTimeKeeper::SetRouterTime(const boost::posix_time::ptime& routerTime)
{
    const std::uint32_t tick = m_source->GetTickCount();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routerTime = routerTime;
    m_storedTick = tick;
}

boost::posix_time::ptime RouterTimeKeeper::GetRouterTime() const
{
    const std::uint32_t now = m_source->GetTickCount();
    boost::posix_time::ptime stored;
    std::uint32_t storedTick = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stored = m_routerTime;
        storedTick = m_storedTick;
    }
    if (now <= storedTick || stored.is_not_a_date_time())
    {
        return boost::posix_time::ptime();
    }
    const std::uint32_t elapsed = now - storedTick;
    return stored + boost::posix_time::microseconds(static_cast<std::int64_t>(elapsed) * 1000);
}

void RouterTimeKeeper::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routerTime = boost::posix_time::ptime();
    m_storedTick = 0xFFFFFFFFu;
}

}  // namespace klshared
