#include "media/statistics/ArrivalSequenceStatistics.h"

#include <algorithm>
#include <limits>

#include "core/logging/Logging.h"
#include "media/statistics/PrintfText.h"
#include "media/voip/jitter/StampOrder.h"

namespace klmultimedia
{

ArrivalSequenceStatistics::ArrivalSequenceStatistics()
{
    m_stampDeltas.SetBinWidth(1);
    m_stampDeltas.Init();
}

void ArrivalSequenceStatistics::SetActive(bool active)
{
    m_enabled = active;
    if (!active)
    {
        m_lastStamp.reset();
    }
}

void ArrivalSequenceStatistics::AddStamp(std::int32_t stamp)
{
    if (!m_enabled)
    {
        return;
    }
    if (m_lastStamp)
    {
        // Stamps come from the partner and wrap: the step in serial-number
        // order.
        const std::int64_t step = StampDistance(stamp, *m_lastStamp);
        m_stampDeltas.Add(static_cast<int>(std::clamp<std::int64_t>(
            step, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        if (m_gapless)
        {
            m_gapless = step == 1;
            if (!m_gapless)
            {
                klhelper::Log(L"Jitter: ** Unordered packet detected!", klhelper::LogLevelVerbose);
            }
            if (m_ordered)
            {
                m_ordered = step > 0;
            }
        }
    }
    m_lastStamp = stamp;
}

void ArrivalSequenceStatistics::Report(const std::wstring& prefix)
{
    if (klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
    {
        klhelper::Log(prefix + L"Arrival sequence statistics: ---------------------",
                      klhelper::LogLevelInfo);
        klhelper::Log(PrintfText(L"%ls  Quality: Gapless=%d, Ordered=%d", prefix.c_str(),
                                 m_gapless ? 1 : 0, m_ordered ? 1 : 0),
                      klhelper::LogLevelInfo);
        klhelper::Log(prefix + L"  Stamp deltas: " + m_stampDeltas.ToString(),
                      klhelper::LogLevelInfo);
    }
    m_gapless = true;
    m_ordered = true;
    m_stampDeltas.Clear();
}

}  // namespace klmultimedia
