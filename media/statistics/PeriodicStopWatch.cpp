#include "media/statistics/PeriodicStopWatch.h"

namespace klmultimedia
{

PeriodicStopWatch::PeriodicStopWatch()
{
    m_ticker.Connect([this] { OnPeriod(); });
}

void PeriodicStopWatch::Start(std::uint32_t n, std::uint32_t span)
{
    m_period = n;
    const std::uint64_t periods = n == 0 ? 0 : (static_cast<std::uint64_t>(span) + n - 1) / n;
    m_window.SetWindowSize(static_cast<std::int32_t>(periods));
    m_ticker.SetPeriod(n, 1);
}

void PeriodicStopWatch::Init()
{
    m_window.GetHistogram().Init();
    m_initialised = true;
}

void PeriodicStopWatch::Update(std::uint64_t reading)
{
    m_current = reading;
    if (m_base == 0)
    {
        m_base = reading;
    }
    else
    {
        ++m_pendingReadings;
    }
    m_ticker.Step();
}

void PeriodicStopWatch::Reset()
{
    m_window.Clear();
    m_base = 0;
    m_pendingReadings = 0;
}

void PeriodicStopWatch::OnPeriod()
{
    if (m_pendingReadings == 0)
    {
        m_window.Push(OptionalValue<double>());
    }
    else
    {
        // Readings are times of one clock: they only grow, but a signed
        // difference keeps a clock step back from wrapping to a huge period.
        double value = m_scale * static_cast<double>(static_cast<std::int64_t>(m_current - m_base));
        if (m_averaged)
        {
            value /= m_pendingReadings;
        }
        m_window.Push(value);
    }
    m_base = m_current;
    m_pendingReadings = 0;
}

}  // namespace klmultimedia
