#pragma once

#include <cstdint>
#include <string>

#include "media/statistics/Histogram.h"
#include "media/statistics/HistogramReport.h"
#include "media/voip/EnergyHistogram.h"
#include "media/voip/IThresholdSelector.h"

namespace klmultimedia
{

// The noise gate's automatic threshold: recent levels go into a histogram,
// which is split into a quiet and a loud class (Otsu's method); when the
// classes lie clearly apart the threshold moves towards the split point,
// a third of the way down but only a twentieth of the way up, so that the
// gate follows a quieter room quickly and a loud talker slowly.
//
// Not shared: called only by its gate, on the gate's thread.
class ThresholdSelectorHist : public IThresholdSelector
{
public:
    static constexpr float kInitialThreshold = 35.0f;

    struct Split
    {
        std::size_t bestBin = 0;
        float separation = 0;  // class means apart, in bins (0 when the quiet mean is ≤ 1)
        float spread = 0;
    };

    ThresholdSelectorHist();
    ThresholdSelectorHist(const ThresholdSelectorHist&) = delete;
    ThresholdSelectorHist& operator=(const ThresholdSelectorHist&) = delete;

    float AddSample(float energy, bool mark) override;
    // The threshold back to 35; the histogram keeps its samples.
    void Reset() override;

    float GetThreshold() const { return m_threshold; }

    static Split SplitHistogram(const EnergyHistogram& histogram);

private:
    void Evaluate();
    // With logging on: the debug histogram's report, marked at `marker`
    // with `markerText` when given.
    void LogEnergySamples(const double* marker, const wchar_t* markerText) const;

    float m_threshold = kInitialThreshold;
    std::uint32_t m_sampleCounter = 0;
    EnergyHistogram m_histogram;
    std::uint32_t m_markedCounter = 0;
    bool m_markSeen = false;
    bool m_logging = false;
    // The same samples with a report of their own, only for the log.
    Histogram<double> m_debugHistogram;
    HistogramFormat m_debugFormat;
};

}  // namespace klmultimedia
