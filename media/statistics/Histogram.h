#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "media/statistics/OptionalValue.h"

namespace klmultimedia
{

class HistogramFormat;

// Counts samples in bins of a fixed width. Bin i covers [i × width,
// (i + 1) × width); optional lower and upper bounds send the samples outside
// them to a "below" and an "above" bin, and samples without a value are
// counted apart as undefined. Instances: int (delays, stamp steps, counts)
// and double (audio energies).
//
// Configure (SetUnit, SetBinWidth, bounds), then Init once, then add and
// remove samples. The width must be positive before the first sample. Not
// synchronised: one owner calls it from one thread or strand at a time.
template <typename T>
class Histogram
{
public:
    struct Bin
    {
        OptionalValue<T> lower;  // inclusive
        OptionalValue<T> upper;  // exclusive
        std::int32_t count = 0;
        std::int32_t index = 0;  // ordinary bins only

        std::int32_t GetCount() const { return count; }
        bool HasLowerBound() const { return lower.has_value(); }
        bool HasUpperBound() const { return upper.has_value(); }
        T GetLowerBound() const { return lower.value_or(T()); }
        // The largest integer inside the bin.
        T GetUpperBound() const { return upper.value_or(T()) - 1; }
        double GetCentre() const;
        double GetFraction(std::int32_t total) const;
    };

    struct Statistics
    {
        T minimum = T();
        T maximum = T();
        double mean = 0.0;
        double standardDeviation = 0.0;
    };

    void SetUnit(const std::wstring& unit) { m_unit = unit; }
    const std::wstring& GetUnit() const { return m_unit; }
    void SetBinWidth(T width) { m_binWidth = width; }
    T GetBinWidth() const { return m_binWidth; }
    void SetLowerBound(T value);
    void SetUpperBound(T value);
    bool HasLowerBound() const { return m_hasLowerBound; }
    bool HasUpperBound() const { return m_hasUpperBound; }

    // Widens the bounds outwards to whole bins and turns them into indexes.
    void Init();
    // Removes every sample and bin; the bounds stay.
    void Clear();

    void Add(const OptionalValue<T>& sample);
    void Add(T value) { Add(value, 1); }
    void Add(T value, std::int32_t n);
    void Remove(const OptionalValue<T>& sample);
    void Remove(T value) { Remove(value, 1); }
    void Remove(T value, std::int32_t n);
    // Erases the ordinary bins whose count fell to 0 (also done every 100
    // additions, so that sliding windows do not reallocate nodes per sample).
    void RemoveEmptyBins();

    std::int32_t GetSampleCount() const { return m_total.count; }
    std::int32_t GetUndefinedCount() const { return m_undefined.count; }
    Bin GetUndefinedBin() const { return m_undefined; }
    // The mean of the defined samples (outer bins included); the smallest
    // normal double when there is none.
    double GetMean() const;
    std::int32_t GetBinIndex(T value) const;

    const Bin* GetFirstNonEmptyBin() const;
    // (0, −1) when there is nothing to cover.
    std::pair<std::int32_t, std::int32_t> GetIndexRange(bool useBounds) const;
    Bin GetRangeBin(bool useBounds) const;
    // `maximum` turns gap filling off when the covered span is larger.
    std::vector<Bin> GetBins(bool withOuterBins, bool fillGaps,
                             const OptionalValue<std::uint32_t>& maximum) const;
    std::vector<const Bin*> GetBinPointers(bool withOuterBins, bool fillGaps,
                                           const OptionalValue<std::uint32_t>& maximum) const;
    // One pointer per sample, whole bins at a time; stops before a bin only
    // when the list has exactly `limit` entries, so it may run on to the end.
    std::vector<const Bin*> GetSampleBins(bool descending,
                                          const OptionalValue<std::uint32_t>& limit) const;
    // One value (the bin's lower bound) per sample, whole bins at a time,
    // until at least `limit` values are collected. The jitter estimator's
    // walk: unlike GetSampleBins it never runs past the bin that reaches the
    // limit.
    std::vector<T> GetSamplesInOrder(bool descending,
                                     const OptionalValue<std::uint32_t>& limit) const;

    // Over the ordinary bins only: the lower bound of the lowest non-empty
    // bin (INT_MAX when none) and the upper bound − 1 of the highest (INT_MIN).
    T GetMinimum() const;
    T GetMaximum() const;
    Statistics GetStatistics() const;
    // The upper bound − 1 of the first bin at which the cumulative share
    // reaches `fraction`.
    T GetPercentile(double fraction, bool includeUndefined) const;

    // The report with the default format and this histogram's unit.
    std::wstring ToString() const;
    std::wstring ToString(const HistogramFormat& format) const;
    // The distribution line with `markerText` at the bin of `marker`.
    std::wstring ToString(const HistogramFormat& format, T marker,
                          const std::wstring& markerText) const;

private:
    using Sum = std::conditional_t<std::is_integral_v<T>, std::int64_t, double>;

    Bin& TargetBin(T value);
    void Change(T value, std::int32_t n);
    // Offers the ordinary bins to `take` from the lowest (or the highest)
    // until it answers false.
    template <typename Take>
    void WalkBins(bool descending, Take take) const
    {
        if (descending)
        {
            for (auto it = m_bins.rbegin(); it != m_bins.rend() && take(it->second); ++it)
            {
            }
        }
        else
        {
            for (auto it = m_bins.begin(); it != m_bins.end() && take(it->second); ++it)
            {
            }
        }
    }

    bool m_initialised = false;
    std::wstring m_unit;
    T m_binWidth = T();
    bool m_hasLowerBound = false;
    bool m_hasUpperBound = false;
    T m_lowerBound = T();
    T m_upperBound = T();
    std::int32_t m_lowerBinIndex = 0;
    std::int32_t m_upperBinIndex = -1;
    Bin m_total;
    Bin m_undefined;
    Bin m_above;
    Bin m_below;
    std::map<std::int32_t, Bin> m_bins;
    // 64 bits in the integer instance: the samples come from partners'
    // stamps, and a 32-bit sum of them could overflow.
    Sum m_sum = Sum();
    bool m_clean = false;
    std::int32_t m_addsSinceCleanup = 0;
};

extern template class Histogram<int>;
extern template class Histogram<double>;

}  // namespace klmultimedia
