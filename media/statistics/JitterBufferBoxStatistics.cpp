/*
 * Tallies the outcome of each get on a jitter buffer and writes the totals as log lines. The
 * constructor prepares four histograms once, Record feeds them together with the result counters,
 * and Reset empties both for a new period. Packets in gaps and deletions are weighted by the
 * length of their train, so a histogram's sample count is a number of packets, not of trains.
 * WriteReport turns the counters into percentages and adds the full histograms when details are
 * wanted.
 */
#include "media/statistics/JitterBufferBoxStatistics.h"

#include <algorithm>
#include <limits>

#include "core/logging/Logging.h"
#include "media/statistics/PrintfText.h"

namespace klmultimedia
{

namespace
{

// The width has to be set before Init and before the first sample. Reset only clears, so this runs
// once per histogram.
void InitCountHistogram(Histogram<int>& histogram)
{
    histogram.SetBinWidth(1);
    histogram.Init();
}

}  // namespace

JitterBufferBoxStatistics::JitterBufferBoxStatistics()
{
    InitCountHistogram(m_gapPackets);
    InitCountHistogram(m_deletedPackets);
    InitCountHistogram(m_targetSizes);
    InitCountHistogram(m_windowLengths);
    Reset();
}

void JitterBufferBoxStatistics::Reset()
{
    m_resultCounts.fill(0);
    m_getCount = 0;
    m_gapTrain = 0;
    m_longestGapTrain = 0;
    m_longestDeletionTrain = 0;
    m_gapPackets.Clear();
    m_deletedPackets.Clear();
    m_targetSizes.Clear();
    m_windowLengths.Clear();
}

void JitterBufferBoxStatistics::Record(std::uint32_t result, std::uint32_t deletions,
                                       std::int32_t targetSize, std::int32_t windowLength)
{
    ++m_getCount;
    // The cap keeps the index inside the eight slots. Slot 7 has no column in the report, yet its
    // gets count in the total, so the printed results can add up to less than 100%.
    ++m_resultCounts[std::min<std::uint32_t>(result, 7)];
    m_targetSizes.Add(targetSize);
    m_windowLengths.Add(windowLength);
    if (result != IsShut && deletions != 0)
    {
        // Every deleted packet counts under the length of its train.
        const auto length =
            static_cast<int>(std::min<std::uint32_t>(deletions, std::numeric_limits<int>::max()));
        // A train of 3 adds three samples of value 3, which lets the report read the number of
        // deleted packets from the sample count.
        m_deletedPackets.Add(length, length);
    }
    // Two gets in a row without a packet first add one sample of 1, then remove it and add two
    // samples of 2. Any other result ends the train and leaves its samples in place.
    if (result == IsEmpty || result == Inserted)
    {
        // Every gap packet counts under the length of its whole train: the
        // train's earlier contribution is replaced.
        if (m_gapTrain != 0)
        {
            m_gapPackets.Remove(m_gapTrain, m_gapTrain);
        }
        ++m_gapTrain;
        m_gapPackets.Add(m_gapTrain, m_gapTrain);
        m_longestGapTrain = std::max(m_longestGapTrain, m_gapTrain);
    }
    else
    {
        m_gapTrain = 0;
    }
    m_longestDeletionTrain = std::max(m_longestDeletionTrain, deletions);
}

void JitterBufferBoxStatistics::WriteReport(const std::wstring& prefix, bool detailed) const
{
    if (m_getCount == 0 || klhelper::GetLogLevel() > klhelper::LogLevelInfo)
    {
        return;
    }
    const auto log = [](const std::wstring& line) { klhelper::Log(line, klhelper::LogLevelInfo); };
    const wchar_t* p = prefix.c_str();
    const auto& c = m_resultCounts;
    log(PrintfText(L"%lsJitter buffer box statistics (#gets=%d): -------------------", p,
                   static_cast<int>(m_getCount)));
    // Gets while ramping up or shut are left out, so quality is judged on streaming alone: 90
    // original and 10 empty gives 10% gap packets. With no such get the line is skipped, which
    // avoids dividing by zero.
    const double streamed = static_cast<double>(c[0]) + c[1] + c[2] + c[3] + c[4];
    if (streamed != 0)
    {
        log(PrintfText(
            L"%ls  Streaming quality: gap-packets=%2.2lf%%, deleted-packets=%2.2lf%%, "
            L"longest gap-train=%d, longest deletion-train=%d",
            p, (static_cast<double>(c[1]) + c[2] + c[3] + c[4]) / streamed * 100.0,
            m_deletedPackets.GetSampleCount() / streamed * 100.0,
            static_cast<int>(m_longestGapTrain), static_cast<int>(m_longestDeletionTrain)));
    }
    // Not zero here, because the method returns early when no get was recorded.
    const double gets = m_getCount;
    log(PrintfText(
        L"%ls  Interface results: is-shut=%2.2lf%%, original=%2.2lf%%, "
        L"is-empty=%2.2lf%%, missing-next-available = %2.2lf%%, missing = %2.2lf%%, "
        L"inserted=%2.2lf%%, is-rampingup=%2.2lf%%",
        p, c[6] * 100.0 / gets, c[0] * 100.0 / gets, c[1] * 100.0 / gets, c[2] * 100.0 / gets,
        c[3] * 100.0 / gets, c[4] * 100.0 / gets, c[5] * 100.0 / gets));
    if (detailed)
    {
        log(prefix + L"  Gap-packets-count by gap-train length: " + m_gapPackets.ToString());
        log(prefix + L"  Deleted-packets-count by deletion-train length: " +
            m_deletedPackets.ToString());
    }
    // Each recorded get added one target size and one window length, so both statistics rest on at
    // least one sample.
    const auto targets = m_targetSizes.GetStatistics();
    log(PrintfText(L"%ls  Targetsize: (min/avg/max, stddev) = (%d / %2.2lf / %d, %2.2lf)", p,
                   targets.minimum, targets.mean, targets.maximum, targets.standardDeviation));
    if (detailed)
    {
        log(prefix + L"  Targetsizes: " + m_targetSizes.ToString());
    }
    const auto windows = m_windowLengths.GetStatistics();
    log(
        PrintfText(L"%ls  Buffered-window lengths: (min/avg/max, stddev) = (%d / %2.2lf / %d, "
                   L"%2.2lf)",
                   p, windows.minimum, windows.mean, windows.maximum, windows.standardDeviation));
    if (detailed)
    {
        log(prefix + L"  Buffered-window lengths: " + m_windowLengths.ToString());
    }
}

}  // namespace klmultimedia
