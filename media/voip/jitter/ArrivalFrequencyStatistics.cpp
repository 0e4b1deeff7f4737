/*
 * Counts the frames that arrive against the gets that consume them and turns the two into rates
 * for one report block. AddArrival and Tick feed the counters while the object is active; every
 * tenth tick moves the arrivals since the last restart into the histogram. Report runs Compute on
 * the totals, logs them and then calls Reset, so each block stands alone except for the stamps,
 * which carry over.
 */
#include "media/voip/jitter/ArrivalFrequencyStatistics.h"

#include "core/logging/Logging.h"
#include "media/statistics/PrintfText.h"

namespace klmultimedia
{

ArrivalFrequencyStatistics::ArrivalFrequencyStatistics()
{
    m_arrivalCounts.SetUnit(L"Arrivalcounts per 10 gets");
    m_arrivalCounts.SetBinWidth(1);
    m_arrivalCounts.Init();
}

void ArrivalFrequencyStatistics::SetActive(bool active)
{
    m_active = active;
    if (!active)
    {
        RestartCount();
    }
}

void ArrivalFrequencyStatistics::AddArrival(std::int32_t stamp)
{
    if (!m_active)
    {
        return;
    }
    ++m_countArrivals;
    ++m_arrivals;
    m_lastStamp = stamp;
    if (!m_firstStamp)
    {
        m_firstStamp = stamp;
    }
}

void ArrivalFrequencyStatistics::Tick()
{
    if (!m_active)
    {
        return;
    }
    // The tick that completes ten closes the count, so a histogram sample covers exactly ten
    // active ticks. Switching off discards a partial count, and no sample spans a pause.
    if (++m_countTicks == kTicksPerCount)
    {
        m_arrivalCounts.Add(m_countArrivals);
        RestartCount();
    }
    ++m_ticks;
    m_arrivalsAtLastTick = m_arrivals;
    m_lastStampAtLastTick = m_lastStamp;
}

void ArrivalFrequencyStatistics::RestartCount()
{
    m_countTicks = 0;
    m_countArrivals = 0;
}

void ArrivalFrequencyStatistics::Reset()
{
    m_arrivals = 0;
    m_arrivalsAtLastTick = 0;
    // The last stamp becomes the base of the next block, so a frame lost between two blocks still
    // counts in the second one's stamped rate.
    m_blockFirstStamp = m_lastStamp;
    m_ticks = 0;
    m_arrivalCounts.Clear();
    RestartCount();
}

void ArrivalFrequencyStatistics::Compute()
{
    // Empty blocks divide by zero ticks on purpose: the report shows inf or
    // nan, as the statistics have nothing better to say.
    m_arrivalRate = static_cast<double>(m_arrivals) / m_ticks;
    m_stampedArrivalRate = 0.0;
    if (m_lastStamp)
    {
        const double last = *m_lastStamp;
        if (m_blockFirstStamp)
        {
            m_stampedArrivalRate = (last - *m_blockFirstStamp) / m_ticks;
        }
        else if (m_firstStamp)
        {
            // Without an earlier block the first stamp is itself an arrival, and n stamps span
            // only n - 1 steps. With stamps 0 to 99 over 100 ticks this gives 99 / 99 = 1.0; 95
            // arrivals then make a loss rate of 1 - 0.95 / 1.0 = 0.05.
            m_stampedArrivalRate = (last - *m_firstStamp) / (m_ticks - 1.0);
        }
    }
    // -1 marks a block whose stamps did not advance, where no loss can be derived.
    m_lossRate = m_stampedArrivalRate != 0.0 ? 1.0 - m_arrivalRate / m_stampedArrivalRate : -1.0;
}

void ArrivalFrequencyStatistics::Report(const std::wstring& prefix)
{
    Compute();
    if (klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
    {
        const auto log = [](const std::wstring& line)
        { klhelper::Log(line, klhelper::LogLevelInfo); };
        const std::wstring p = prefix + L"  ";
        log(
            PrintfText(L"%lsArrival frequency statistics (#ticks=%d, #used-frames=%d): "
                       L"-----------------",
                       prefix.c_str(), static_cast<int>(m_ticks), static_cast<int>(m_arrivals)));
        log(p + L"Arrivalcounts per 10 gets: " + m_arrivalCounts.ToString());
        log(PrintfText(L"%lsArrival rate: %f", p.c_str(), m_arrivalRate));
        log(PrintfText(L"%lsStamped arrival rate: %f", p.c_str(), m_stampedArrivalRate));
        log(PrintfText(L"%lsLoss rate: %f", p.c_str(), m_lossRate));
    }
    Reset();
}

}  // namespace klmultimedia
