#include "media/statistics/Histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/statistics/HistogramReport.h"

namespace klmultimedia
{

namespace
{

constexpr std::int32_t kAddsBetweenCleanups = 100;

// A bin limit that fits the value type: an int bin at the edge of the range
// would otherwise overflow when its upper limit is computed.
template <typename T>
T BinLimit(std::int64_t index, T width)
{
    if constexpr (std::is_integral_v<T>)
    {
        const std::int64_t limit = index * static_cast<std::int64_t>(width);
        return static_cast<T>(std::clamp<std::int64_t>(limit, std::numeric_limits<T>::min(),
                                                       std::numeric_limits<T>::max()));
    }
    else
    {
        return static_cast<T>(static_cast<double>(index) * width);
    }
}

std::int32_t ClampToIndex(double index)
{
    if (!(index >= std::numeric_limits<std::int32_t>::min()))
    {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (index > std::numeric_limits<std::int32_t>::max())
    {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(index);
}

}  // namespace

template <typename T>
double Histogram<T>::Bin::GetCentre() const
{
    return (static_cast<double>(lower.value_or(T())) + static_cast<double>(upper.value_or(T())) -
            1.0) /
           2.0;
}

template <typename T>
double Histogram<T>::Bin::GetFraction(std::int32_t total) const
{
    return static_cast<double>(count) / static_cast<double>(total);
}

template <typename T>
void Histogram<T>::SetLowerBound(T value)
{
    m_lowerBound = value;
    m_hasLowerBound = true;
}

template <typename T>
void Histogram<T>::SetUpperBound(T value)
{
    m_upperBound = value;
    m_hasUpperBound = true;
}

template <typename T>
std::int32_t Histogram<T>::GetBinIndex(T value) const
{
    if constexpr (std::is_integral_v<T>)
    {
        if (m_binWidth == 1 || m_binWidth <= 0)  // a width of 0 is a caller's fault
        {
            return value;
        }
        const std::int64_t v = value;
        const std::int64_t w = m_binWidth;
        const std::int64_t quotient = v / w;
        return static_cast<std::int32_t>((v % w != 0 && v < 0) ? quotient - 1 : quotient);
    }
    else
    {
        return ClampToIndex(std::floor(value / m_binWidth));
    }
}

template <typename T>
void Histogram<T>::Init()
{
    m_sum = Sum();
    m_initialised = true;
    if (m_hasLowerBound)
    {
        m_lowerBinIndex = GetBinIndex(m_lowerBound);
        m_lowerBound = BinLimit<T>(m_lowerBinIndex, m_binWidth);
        m_below.upper = m_lowerBound;
    }
    if (m_hasUpperBound)
    {
        if constexpr (std::is_integral_v<T>)
        {
            m_upperBinIndex = GetBinIndex(static_cast<T>(m_upperBound - 1));
        }
        else
        {
            m_upperBinIndex = ClampToIndex(std::ceil(m_upperBound / m_binWidth) - 1);
        }
        m_upperBound = BinLimit<T>(static_cast<std::int64_t>(m_upperBinIndex) + 1, m_binWidth);
        m_above.lower = m_upperBound;
    }
}

template <typename T>
void Histogram<T>::Clear()
{
    m_total = Bin();
    m_undefined = Bin();
    m_above = Bin();
    m_below = Bin();
    m_bins.clear();
    m_sum = Sum();
    m_clean = false;
    Init();
}

template <typename T>
typename Histogram<T>::Bin& Histogram<T>::TargetBin(T value)
{
    if (m_hasLowerBound && value < m_lowerBound)
    {
        return m_below;
    }
    if (m_hasUpperBound && value >= m_upperBound)
    {
        return m_above;
    }
    const std::int32_t index = GetBinIndex(value);
    auto [it, made] = m_bins.try_emplace(index);
    if (made)
    {
        it->second.lower = BinLimit<T>(index, m_binWidth);
        it->second.upper = BinLimit<T>(static_cast<std::int64_t>(index) + 1, m_binWidth);
        it->second.index = index;
    }
    return it->second;
}

template <typename T>
void Histogram<T>::Change(T value, std::int32_t n)
{
    m_clean = false;
    TargetBin(value).count += n;
    m_total.count += n;
    m_sum += static_cast<Sum>(value) * n;
}

template <typename T>
void Histogram<T>::Add(const OptionalValue<T>& sample)
{
    if (sample)
    {
        Add(*sample, 1);
        return;
    }
    m_clean = false;
    ++m_undefined.count;
    ++m_total.count;
}

template <typename T>
void Histogram<T>::Add(T value, std::int32_t n)
{
    Change(value, n);
    if (++m_addsSinceCleanup >= kAddsBetweenCleanups)
    {
        RemoveEmptyBins();
        m_addsSinceCleanup = 0;
    }
}

template <typename T>
void Histogram<T>::Remove(const OptionalValue<T>& sample)
{
    if (sample)
    {
        Remove(*sample, 1);
        return;
    }
    m_clean = false;
    --m_undefined.count;
    --m_total.count;
}

template <typename T>
void Histogram<T>::Remove(T value, std::int32_t n)
{
    Change(value, -n);
}

template <typename T>
void Histogram<T>::RemoveEmptyBins()
{
    if (!m_clean)
    {
        for (auto it = m_bins.begin(); it != m_bins.end();)
        {
            it = it->second.count == 0 ? m_bins.erase(it) : std::next(it);
        }
    }
    m_clean = true;
}

template <typename T>
double Histogram<T>::GetMean() const
{
    const std::int32_t defined = m_total.count - m_undefined.count;
    if (defined == 0)
    {
        return std::numeric_limits<double>::min();
    }
    return static_cast<double>(m_sum) / defined;
}

template <typename T>
const typename Histogram<T>::Bin* Histogram<T>::GetFirstNonEmptyBin() const
{
    for (const auto& entry : m_bins)
    {
        if (entry.second.count != 0)
        {
            return &entry.second;
        }
    }
    return nullptr;
}

template <typename T>
std::pair<std::int32_t, std::int32_t> Histogram<T>::GetIndexRange(bool useBounds) const
{
    const bool lowFromBound = useBounds && m_hasLowerBound;
    const bool highFromBound = useBounds && m_hasUpperBound;
    const Bin* first = GetFirstNonEmptyBin();
    const Bin* last = nullptr;
    for (auto it = m_bins.rbegin(); it != m_bins.rend(); ++it)
    {
        if (it->second.count != 0)
        {
            last = &it->second;
            break;
        }
    }
    const std::int32_t high = highFromBound ? m_upperBinIndex : (last ? last->index : -1);
    if (lowFromBound)
    {
        return {m_lowerBinIndex, high};
    }
    if (first)
    {
        return {first->index, high};
    }
    // Nothing to start from: an empty range, even below a configured upper
    // bound (which would otherwise span from index 0).
    return highFromBound ? std::make_pair(high + 1, high) : std::make_pair(0, -1);
}

template <typename T>
typename Histogram<T>::Bin Histogram<T>::GetRangeBin(bool useBounds) const
{
    const auto [low, high] = GetIndexRange(useBounds);
    Bin range;
    if (high >= low)
    {
        range.lower = BinLimit<T>(low, m_binWidth);
        range.upper = BinLimit<T>(static_cast<std::int64_t>(high) + 1, m_binWidth);
    }
    range.count = m_total.count - m_undefined.count - m_below.count - m_above.count;
    return range;
}

template <typename T>
std::vector<const typename Histogram<T>::Bin*> Histogram<T>::GetBinPointers(
    bool withOuterBins, bool fillGaps, const OptionalValue<std::uint32_t>& maximum) const
{
    std::vector<const Bin*> bins;
    if (withOuterBins && m_hasLowerBound)
    {
        bins.push_back(&m_below);
    }
    const auto [low, high] = GetIndexRange(true);
    const std::int64_t span = high < low ? 0 : static_cast<std::int64_t>(high) - low + 1;
    const bool fill = fillGaps && !(maximum && span > static_cast<std::int64_t>(*maximum));
    for (const auto& [index, bin] : m_bins)
    {
        if (fill ? (index >= low && index <= high) : bin.count != 0)
        {
            bins.push_back(&bin);
        }
    }
    if (withOuterBins && m_hasUpperBound)
    {
        bins.push_back(&m_above);
    }
    return bins;
}

template <typename T>
std::vector<typename Histogram<T>::Bin> Histogram<T>::GetBins(
    bool withOuterBins, bool fillGaps, const OptionalValue<std::uint32_t>& maximum) const
{
    std::vector<Bin> bins;
    if (withOuterBins && m_hasLowerBound)
    {
        bins.push_back(m_below);
    }
    const auto [low, high] = GetIndexRange(true);
    const std::int64_t span = high < low ? 0 : static_cast<std::int64_t>(high) - low + 1;
    if (fillGaps && !(maximum && span > static_cast<std::int64_t>(*maximum)))
    {
        for (std::int64_t index = low; index <= high; ++index)
        {
            const auto it = m_bins.find(static_cast<std::int32_t>(index));
            if (it != m_bins.end())
            {
                bins.push_back(it->second);
                continue;
            }
            Bin empty;
            empty.lower = BinLimit<T>(index, m_binWidth);
            empty.upper = BinLimit<T>(index + 1, m_binWidth);
            empty.index = static_cast<std::int32_t>(index);
            bins.push_back(empty);
        }
    }
    else
    {
        for (const auto& entry : m_bins)
        {
            if (entry.second.count != 0)
            {
                bins.push_back(entry.second);
            }
        }
    }
    if (withOuterBins && m_hasUpperBound)
    {
        bins.push_back(m_above);
    }
    return bins;
}

template <typename T>
std::vector<const typename Histogram<T>::Bin*> Histogram<T>::GetSampleBins(
    bool descending, const OptionalValue<std::uint32_t>& limit) const
{
    std::vector<const Bin*> samples;
    const auto take = [&](const Bin& bin)
    {
        if (bin.count <= 0)
        {
            return true;
        }
        if (limit && samples.size() == *limit)
        {
            return false;
        }
        samples.insert(samples.end(), static_cast<std::size_t>(bin.count), &bin);
        return true;
    };
    WalkBins(descending, take);
    return samples;
}

template <typename T>
std::vector<T> Histogram<T>::GetSamplesInOrder(bool descending,
                                               const OptionalValue<std::uint32_t>& limit) const
{
    std::vector<T> samples;
    const auto take = [&](const Bin& bin)
    {
        if (limit && samples.size() >= *limit)
        {
            return false;
        }
        if (bin.count > 0)
        {
            samples.insert(samples.end(), static_cast<std::size_t>(bin.count), bin.GetLowerBound());
        }
        return true;
    };
    WalkBins(descending, take);
    return samples;
}

template <typename T>
T Histogram<T>::GetMinimum() const
{
    const Bin* first = GetFirstNonEmptyBin();
    return first ? first->GetLowerBound()
                 : static_cast<T>(std::numeric_limits<std::int32_t>::max());
}

template <typename T>
T Histogram<T>::GetMaximum() const
{
    for (auto it = m_bins.rbegin(); it != m_bins.rend(); ++it)
    {
        if (it->second.count != 0)
        {
            return it->second.GetUpperBound();
        }
    }
    return static_cast<T>(std::numeric_limits<std::int32_t>::min());
}

template <typename T>
typename Histogram<T>::Statistics Histogram<T>::GetStatistics() const
{
    Statistics statistics;
    statistics.mean = GetMean();
    statistics.minimum = GetMinimum();
    statistics.maximum = GetMaximum();
    double weighted = 0.0;
    double count = 0.0;
    for (const auto& entry : m_bins)
    {
        const Bin& bin = entry.second;
        if (bin.count != 0)
        {
            const double deviation = bin.GetCentre() - statistics.mean;
            weighted += bin.count * deviation * deviation;
            count += bin.count;
        }
    }
    statistics.standardDeviation = count == 0.0 ? 0.0 : std::sqrt(weighted / count);
    return statistics;
}

template <typename T>
T Histogram<T>::GetPercentile(double fraction, bool includeUndefined) const
{
    const std::int32_t denominator =
        includeUndefined ? m_total.count : m_total.count - m_undefined.count;
    if (denominator == 0)
    {
        return static_cast<T>(std::numeric_limits<std::int32_t>::max());
    }
    const double d = denominator;
    double share = 0.0;
    if (includeUndefined)
    {
        share = m_undefined.count / d;
        if (fraction <= share)
        {
            return static_cast<T>(std::numeric_limits<std::int32_t>::min());
        }
    }
    // The bins GetBinPointers (with outer bins, no gap filling) lists, walked
    // in place: this runs on every get of a jitter buffer.
    const auto reached = [&](const Bin& bin)
    {
        share += bin.count / d;
        return fraction <= share;
    };
    const auto answer = [](const Bin& bin)
    {
        return bin.upper ? bin.GetUpperBound()
                         : static_cast<T>(std::numeric_limits<std::int32_t>::max());
    };
    if (m_hasLowerBound && reached(m_below))
    {
        return answer(m_below);
    }
    for (const auto& entry : m_bins)
    {
        if (entry.second.count != 0 && reached(entry.second))
        {
            return answer(entry.second);
        }
    }
    if (m_hasUpperBound && reached(m_above))
    {
        return answer(m_above);
    }
    return T();
}

template <typename T>
std::wstring Histogram<T>::ToString() const
{
    HistogramFormat format;
    format.SetUnit(m_unit);
    return ToString(format);
}

template <typename T>
std::wstring Histogram<T>::ToString(const HistogramFormat& format) const
{
    return FormatHistogram<T>(*this, format, nullptr, nullptr);
}

template <typename T>
std::wstring Histogram<T>::ToString(const HistogramFormat& format, T marker,
                                    const std::wstring& markerText) const
{
    return FormatHistogram<T>(*this, format, &marker, &markerText);
}

template class Histogram<int>;
template class Histogram<double>;

}  // namespace klmultimedia
