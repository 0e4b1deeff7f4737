/*
 * Measures how regularly packets arrive, from the time between consecutive calls. Each accepted
 * packet feeds two views of the same interval: a histogram that is logged and cleared
 * periodically, and a short sliding window whose mean is compared with the expected frame period.
 * It also counts breaks in the stamp sequence and reports late packets. Restart makes the next
 * accepted packet begin a new interval chain.
 */
#include "media/voip/jitter/PacketPeriodStatistics.h"

#include <algorithm>
#include <limits>

#include "core/logging/Logging.h"
#include "core/text/dates/TimeMicroseconds.h"

namespace klmultimedia
{

PacketPeriodStatistics::PacketPeriodStatistics(const std::wstring& name,
                                               const std::wstring& ownerPrefix,
                                               std::int32_t reportEvery, std::int32_t binWidthMs,
                                               std::uint32_t lateThresholdMs)
    : m_reportEvery(std::max<std::int32_t>(reportEvery, 1)),  // it divides
      m_lateThresholdMs(lateThresholdMs),
      m_name(name)
{
    m_intervals.SetUnit(L"ms");
    m_intervals.SetBinWidth(std::max<std::int32_t>(binWidthMs, 1));
    m_intervals.Init();
    SetLogPrefix(ownerPrefix);
}

void PacketPeriodStatistics::SetLogPrefix(const std::wstring& ownerPrefix)
{
    m_logPrefix = ownerPrefix + m_name + L": ";
}

void PacketPeriodStatistics::Restart(std::int32_t stamp)
{
    ++m_restarts;
    m_ignoreUpTo = stamp;
    m_lastStamp = 0;
    // With no previous arrival, the pause across the restart is not counted as an interval. The
    // histogram keeps the samples it already has.
    m_previousArrival = 0;
    m_lastIntervals.clear();
    // The sum must equal the total of the deque at all times, so the two are changed together.
    m_lastIntervalsSum = 0;
}

void PacketPeriodStatistics::OnPacket(std::int32_t stamp, std::int64_t packetTimeUs)
{
    OnPacketAt(stamp, packetTimeUs, klhelper::GetTimeMicroseconds());
}

void PacketPeriodStatistics::OnPacketAt(std::int32_t stamp, std::int64_t packetTimeUs,
                                        std::int64_t nowUs)
{
    if (m_ignoreUpTo && stamp <= *m_ignoreUpTo)
    {
        return;
    }
    if (m_lastStamp == 0)
    {
        m_lastStamp = stamp;
        m_periodStart = nowUs;
    }
    else if (static_cast<std::int64_t>(stamp) != static_cast<std::int64_t>(m_lastStamp) + 1)
    {
        // Gaps, duplicates and reordered stamps each count once, whatever their size: 14 after 10
        // adds 1. The comparison is made in 64 bits so that adding 1 to the largest stamp cannot
        // overflow.
        ++m_outOfSequence;
    }
    if (m_previousArrival != 0)
    {
        const std::int64_t interval = nowUs - m_previousArrival;
        m_intervalSum += interval;
        m_intervals.Add(static_cast<int>(std::clamp<std::int64_t>(
            interval / 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        m_lastIntervals.push_back(interval);
        m_lastIntervalsSum += interval;
        if (m_lastIntervals.size() >= kMeanIntervals)
        {
            const std::int64_t mean =
                m_lastIntervalsSum / static_cast<std::int64_t>(m_lastIntervals.size());
            // 21 intervals totalling 525000 us have a mean of 25000, above the limit of 24000, and
            // are logged; a mean of exactly 24000 is not.
            if (mean > kExpectedIntervalUs + kMeanToleranceUs ||
                mean < kExpectedIntervalUs - kMeanToleranceUs)
            {
                klhelper::Log(
                    klhelper::LogFormat(L"%1%Mean differs with %2% us") % m_logPrefix % mean,
                    klhelper::LogLevelVerbose);
                // Starting over means 21 new intervals are needed before the next message, so a
                // lasting deviation doesn't log on every packet.
                m_lastIntervals.clear();
                m_lastIntervalsSum = 0;
            }
            else
            {
                // Dropping the oldest leaves 20 intervals, so the next packet completes a window
                // of 21 again.
                m_lastIntervalsSum -= m_lastIntervals.front();
                m_lastIntervals.pop_front();
            }
        }
    }
    m_previousArrival = nowUs;
    // The packet time is the partner's: a value that cannot be subtracted
    // says nothing about lateness.
    std::int64_t delayUs = 0;
    if (packetTimeUs != 0 && !__builtin_sub_overflow(m_periodStart, packetTimeUs, &delayUs))
    {
        const std::int64_t delayMs = delayUs / 1000;
        if (delayMs > static_cast<std::int64_t>(m_lateThresholdMs) && !m_lateReported)
        {
            klhelper::Log(
                klhelper::LogFormat(L"%1%Packet arrived after %2% ms") % m_logPrefix % delayMs,
                klhelper::LogLevelInfo);
            m_lateReported = true;
        }
    }
    if (m_intervals.GetSampleCount() % m_reportEvery == 0)
    {
        // Late packets are reported at most once per reporting period; this allows the next
        // report.
        m_lateReported = false;
        // Checked first so that the histogram text is not built when it would not be logged.
        if (klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
        {
            klhelper::Log(m_logPrefix + m_intervals.ToString(), klhelper::LogLevelInfo);
        }
        m_periodStart = nowUs;
        m_intervalSum = 0;
        m_intervals.Clear();
    }
    m_lastStamp = stamp;
}

}  // namespace klmultimedia
