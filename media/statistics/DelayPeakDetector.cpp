#include "media/statistics/DelayPeakDetector.h"

namespace klmultimedia
{

void DelayPeakDetector::Add(std::int32_t value)
{
    ++m_sampleCount;
    if (m_onSample)
    {
        m_onSample(value);
    }
    if (!m_minimum || value < *m_minimum)
    {
        m_minimum = value;
    }
    if (!m_maximum || value > *m_maximum)
    {
        m_maximum = value;
        m_hold = static_cast<std::int64_t>(value) - m_threshold;
        const std::int64_t rise = static_cast<std::int64_t>(*m_maximum) - *m_minimum;
        m_significant = 2 * rise > *m_maximum;
        return;
    }
    --m_hold;
    if (m_maximum && m_hold <= 0 && m_significant)
    {
        if (*m_maximum >= m_threshold)
        {
            ReportPeak();
        }
        Forget();
    }
    // An insignificant maximum stays until a higher sample or a reset.
}

void DelayPeakDetector::Reset(bool flush)
{
    if (flush && m_maximum && m_hold >= 0 && m_significant && *m_maximum >= m_threshold)
    {
        ReportPeak();
    }
    Forget();
}

void DelayPeakDetector::ReportPeak()
{
    if (m_onPeak)
    {
        m_onPeak(*m_maximum, m_sampleCount);
    }
}

void DelayPeakDetector::Forget()
{
    m_maximum.reset();
    m_minimum.reset();
    m_hold = 0;
    m_sampleCount = 0;
    m_significant = false;
}

}  // namespace klmultimedia
