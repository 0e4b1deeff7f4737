#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "media/statistics/Histogram.h"

namespace klmultimedia
{

// What a jitter buffer's gets returned, one record per get: result counts,
// gap and deletion trains, target sizes and buffered window lengths, written
// as the "box statistics" report. Owned by its jitter buffer and called only
// under that buffer's lock.
class JitterBufferBoxStatistics
{
public:
    // The get results as the report names them (the jitter buffer's codes).
    enum Result : std::uint32_t
    {
        Original = 0,
        IsEmpty = 1,
        MissingNextAvailable = 2,
        Missing = 3,
        Inserted = 4,
        IsRampingUp = 5,
        IsShut = 6,
    };

    JitterBufferBoxStatistics();

    void Reset();
    void Record(std::uint32_t result, std::uint32_t deletions, std::int32_t targetSize,
                std::int32_t windowLength);
    // Whether every recorded get found the buffer shut (true with none).
    bool IsAlwaysShut() const { return m_resultCounts[IsShut] == m_getCount; }
    // The report lines at info level; nothing when no get was recorded.
    void WriteReport(const std::wstring& prefix, bool detailed) const;

    std::int32_t GetCount() const { return m_getCount; }
    std::int32_t LongestGapTrain() const { return m_longestGapTrain; }
    std::uint32_t LongestDeletionTrain() const { return m_longestDeletionTrain; }
    const Histogram<int>& GapPackets() const { return m_gapPackets; }
    const Histogram<int>& DeletedPackets() const { return m_deletedPackets; }

private:
    std::array<std::int32_t, 8> m_resultCounts{};  // codes 7 and above share the last
    std::int32_t m_getCount = 0;
    std::int32_t m_gapTrain = 0;
    std::int32_t m_longestGapTrain = 0;
    std::uint32_t m_longestDeletionTrain = 0;
    Histogram<int> m_gapPackets;      // gap packets by the length of their train
    Histogram<int> m_deletedPackets;  // deleted packets by the length of their train
    Histogram<int> m_targetSizes;
    Histogram<int> m_windowLengths;
};

}  // namespace klmultimedia
