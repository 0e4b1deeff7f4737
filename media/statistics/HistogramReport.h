#pragma once

#include <string>

#include "media/statistics/Histogram.h"

namespace klmultimedia
{

// How a histogram's one-line report reads: a header ("Histogram (in ms)
// (#samples=5): avg=…, ") followed by a list of bins ("#0=80.0%, #1=20.0%, ")
// or, in compact form, a distribution line with one symbol per bin
// ("Range [0,3) WQ: 9.1").
class HistogramFormat
{
public:
    void SetShowAverage(bool show) { m_showAverage = show; }
    void SetShowPercentages(bool show) { m_showPercentages = show; }
    void SetUnit(const std::wstring& unit) { m_unit = unit; }
    void SetCompactForm(bool compact) { m_compactForm = compact; }

    double MinimumShare() const { return m_minimumShare; }
    bool ShowAverage() const { return m_showAverage; }
    bool ShowPercentages() const { return m_showPercentages; }
    bool FillRange() const { return m_fillRange; }
    bool IncludeOuterBins() const { return m_includeOuterBins; }
    const std::wstring& Unit() const { return m_unit; }
    bool IndexForm() const { return m_indexForm; }
    bool CompactForm() const { return m_compactForm; }

private:
    double m_minimumShare = 0.0;  // bins with a smaller share are not listed
    bool m_showAverage = true;
    bool m_showPercentages = true;
    bool m_fillRange = false;  // list empty bins too, for ranges up to 20 bins
    bool m_includeOuterBins = true;
    std::wstring m_unit;
    bool m_indexForm = false;  // name bins by index instead of by range
    bool m_compactForm = false;
};

// The report text of `histogram`. With a marker (both pointers set) it is
// the header and the distribution line showing `markerText` at the marker's
// bin and a blank elsewhere.
template <typename T>
std::wstring FormatHistogram(const Histogram<T>& histogram, const HistogramFormat& format,
                             const T* marker, const std::wstring* markerText);

}  // namespace klmultimedia
