#pragma once

#include <cstdint>
#include <string>

#include "media/statistics/Histogram.h"

namespace klmultimedia
{

// Watches the order of the frame stamps that reach a jitter buffer: the
// steps between consecutive stamps in a histogram, and whether the sequence
// stayed gapless and ordered since the last report (the first irregular step
// of a period is logged). Both flags start false, so order is first examined
// in the period after the first report.
//
// No lock: the owning jitter buffer serialises every call.
class ArrivalSequenceStatistics
{
public:
    ArrivalSequenceStatistics();

    // Off forgets the last stamp: the first stamp after re-activation starts
    // a new sequence.
    void SetActive(bool active);
    void AddStamp(std::int32_t stamp);
    // Writes the report (info level) and starts a new period.
    void Report(const std::wstring& prefix);

private:
    bool m_enabled = false;
    OptionalValue<std::int32_t> m_lastStamp;
    Histogram<int> m_stampDeltas;
    bool m_gapless = false;
    bool m_ordered = false;
};

}  // namespace klmultimedia
