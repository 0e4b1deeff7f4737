#include "media/statistics/PeakEpisodeDetector.h"

#include <algorithm>

namespace klmultimedia
{

void PeakEpisodeDetector::AddValue(std::int32_t value)
{
    if (value <= m_threshold)
    {
        if (m_inEpisode)
        {
            m_episodeEnd(m_maximum, m_count);
            m_inEpisode = false;
        }
        m_normal(value);
        return;
    }
    if (m_inEpisode)
    {
        // A run of more than 2^31 values would wrap; the count stays at its
        // largest instead.
        if (m_count < INT32_MAX)
        {
            ++m_count;
        }
        m_maximum = std::max(m_maximum, value);
    }
    else
    {
        m_inEpisode = true;
        m_count = 1;
        m_maximum = value;
    }
    m_peak(value);
}

}  // namespace klmultimedia
