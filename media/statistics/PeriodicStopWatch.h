#pragma once

#include <cstdint>

#include "media/statistics/TickDivider.h"
#include "media/statistics/WindowedHistogram.h"

namespace klmultimedia
{

// Turns increasing readings (times of successive calls, say) into periods:
// after every n readings it records how far the reading advanced, scaled and
// optionally divided by the readings that contributed, into a sliding
// window. A reading of 0 counts as "no base yet". Not synchronised; one
// owner calls it from one thread or strand.
class PeriodicStopWatch
{
public:
    PeriodicStopWatch();
    PeriodicStopWatch(const PeriodicStopWatch&) = delete;
    PeriodicStopWatch& operator=(const PeriodicStopWatch&) = delete;

    // A period every n readings; the window holds ceil(span / n) periods.
    void Start(std::uint32_t n, std::uint32_t span);
    void SetAveraged(bool averaged) { m_averaged = averaged; }
    // Recorded values are advances divided by `divisor`.
    void SetScale(double divisor) { m_scale = 1.0 / divisor; }
    void SetBinWidth(double width) { m_window.GetHistogram().SetBinWidth(width); }
    void Init();
    void Update(std::uint64_t reading);
    // Forgets the periods and the base; a period under way keeps its count.
    void Reset();
    const Histogram<double>& GetHistogram() const { return m_window.GetHistogram(); }

private:
    void OnPeriod();

    bool m_initialised = false;
    TickDivider m_ticker;
    WindowedHistogram<double> m_window;
    std::uint32_t m_period = 0;
    bool m_averaged = false;
    double m_scale = 1.0;
    std::uint32_t m_pendingReadings = 0;
    std::uint64_t m_current = 0;
    std::uint64_t m_base = 0;
};

}  // namespace klmultimedia
