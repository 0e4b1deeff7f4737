#include "core/threads/CEvent.h"

namespace klhelper
{

namespace
{
using Clock = std::chrono::steady_clock;

// The deadline of a wait, or none when the time-out is too long to be
// represented (it then behaves as no time-out).
bool ComputeDeadline(CEvent::Timeout timeout, Clock::time_point& deadline)
{
    if (timeout == CEvent::NoTimeout)
    {
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (timeout <= CEvent::Timeout::zero())
    {
        deadline = now;
        return true;
    }
    const auto headroom =
        std::chrono::duration_cast<CEvent::Timeout>(Clock::time_point::max() - now);
    if (timeout >= headroom)
    {
        return false;
    }
    deadline = now + timeout;
    return true;
}
}  // namespace

CEvent::CEvent(bool autoReset) : m_autoReset(autoReset) {}

std::int32_t CEvent::Wait(Timeout timeout)
{
    Clock::time_point deadline;
    const bool hasDeadline = ComputeDeadline(timeout, deadline);

    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_state == 0)
    {
        if (!hasDeadline)
        {
            m_condition.wait(lock);
        }
        else if (m_condition.wait_until(lock, deadline) == std::cv_status::timeout && m_state == 0)
        {
            m_state = TimedOut;
        }
    }
    const std::int32_t result = m_state;
    if (m_autoReset)
    {
        m_state = 0;
    }
    return result;
}

void CEvent::Set(std::int32_t value, bool notifyAll)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = value;
    if (notifyAll)
    {
        m_condition.notify_all();
    }
    else
    {
        m_condition.notify_one();
    }
}

void CEvent::SetIfClear(std::int32_t value, bool notifyAll)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != 0)
    {
        return;
    }
    m_state = value;
    if (notifyAll)
    {
        m_condition.notify_all();
    }
    else
    {
        m_condition.notify_one();
    }
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = 0;
}

void CEvent::ResetIf(std::int32_t mask)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if ((m_state & mask) != 0)
    {
        m_state = 0;
    }
}

std::int32_t CEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

}  // namespace klhelper
