/*
 * Renders a histogram as one line of text: a header with unit, sample count, undefined count and
 * average, followed by a list of bins or by a strip with one symbol per bin. FormatHistogram
 * drives the rest: it builds the header, returns early with the strip for the compact form or a
 * marker, and otherwise fetches the bins and passes each through CountText and BinEntry. Nothing
 * is kept between calls, and the histogram is only read.
 */
#include "media/statistics/HistogramReport.h"

#include <cstdint>
#include <type_traits>

#include "media/statistics/PrintfText.h"

namespace klmultimedia
{

namespace
{

// Bins listed at most with fill range on; a wider range lists only the
// non-empty bins.
constexpr std::uint32_t kFilledBinLimit = 20;

template <typename T>
std::wstring ValueText(T value)
{
    if constexpr (std::is_integral_v<T>)
    {
        return PrintfText(L"%d", static_cast<int>(value));
    }
    else
    {
        return PrintfText(L"%g", static_cast<double>(value));
    }
}

// A share that would print as 0.0% falls back to the raw count, so a rare bin stays visible: 1 of
// 1000 gives "0.1%", 1 of 3000 gives "1". An empty bin prints "0" for the same reason.
std::wstring CountText(std::int32_t count, std::int32_t total, bool percentages)
{
    if (percentages && total != 0)
    {
        const double share = count * 100.0 / total;
        if (share >= 0.05)
        {
            return PrintfText(L"%0.1lf%%", share);
        }
    }
    return PrintfText(L"%d", static_cast<int>(count));
}

// A missing bound is written as infinity, and a present upper bound is exclusive, hence the round
// bracket.
template <typename T>
std::wstring RangeText(const OptionalValue<T>& lower, const OptionalValue<T>& upper)
{
    if (lower && upper)
    {
        return L"[" + ValueText(*lower) + L"," + ValueText(*upper) + L")";
    }
    if (lower)
    {
        return L"[" + ValueText(*lower) + L",inf)";
    }
    if (upper)
    {
        return L"(-inf," + ValueText(*upper) + L")";
    }
    return L"(-inf,inf)";
}

template <typename T>
std::wstring BinEntry(const Histogram<T>& histogram, const typename Histogram<T>::Bin& bin,
                      bool ordinary, const HistogramFormat& format, const std::wstring& count)
{
    const bool lower = bin.HasLowerBound();
    const bool upper = bin.HasUpperBound();
    if (format.IndexForm())
    {
        if (ordinary)
        {
            return PrintfText(L"#b%d=%ls", static_cast<int>(bin.index), count.c_str());
        }
        // The outer bins have no usable index and are told apart by the one bound they carry: the
        // bin above has only a lower bound, the bin below only an upper one.
        if (lower)
        {
            return L"#above=" + count;
        }
        return (upper ? L"#below=" : L"#all=") + count;
    }
    bool singleValues = false;
    if constexpr (std::is_integral_v<T>)
    {
        // Integer bins of width 1 hold a single value, so [5,6) can be shortened to 5.
        singleValues = histogram.GetBinWidth() == 1;
    }
    if (singleValues && lower && upper)
    {
        return L"#" + ValueText(*bin.lower) + L"=" + count;
    }
    if (singleValues && upper)
    {
        // GetUpperBound is inclusive, so an exclusive bound of 0 is shown here as "(-inf,-1]".
        return L"#(-inf," + ValueText(bin.GetUpperBound()) + L"]=" + count;
    }
    return L"#" + RangeText(bin.lower, bin.upper) + L"=" + count;
}

// Rounds down to tenths: 4 of 5 gives '8', and 'A' is kept for a bin that holds everything. Below
// a tenth, 3 of 100 gives 'o' and 1 of 100 gives ':'. An empty bin returns before the division, so
// a total of 0 does no harm there.
template <typename T>
wchar_t DistributionSymbol(std::int32_t count, std::int32_t total)
{
    if (count == 0)
    {
        return L'.';
    }
    const std::int64_t tenths = static_cast<std::int64_t>(count) * 10 / total;
    if (tenths >= 1)
    {
        return count == total ? L'A'
                              : static_cast<wchar_t>(L'0' + std::min<std::int64_t>(tenths, 9));
    }
    return static_cast<std::int64_t>(count) * 100 / total >= 2 ? L'o' : L':';
}

template <typename T>
std::wstring DistributionLine(const Histogram<T>& histogram, const T* marker,
                              const std::wstring* markerText)
{
    const auto range = histogram.GetRangeBin(true);
    std::wstring line = L"Range " + RangeText(range.lower, range.upper) + L" WQ: ";
    const auto [low, high] = histogram.GetIndexRange(true);
    if (high < low)
    {
        return line;
    }
    const std::int32_t total = histogram.GetSampleCount();
    // Gaps are filled without a limit, so neighbouring symbols stand for neighbouring bins.
    const auto bins = histogram.GetBins(false, true, std::nullopt);
    const std::int32_t markerIndex = marker ? histogram.GetBinIndex(*marker) : 0;
    for (const auto& bin : bins)
    {
        if (marker)
        {
            // If no listed bin has the marker's index, the line holds blanks only.
            line += bin.index == markerIndex ? *markerText : std::wstring(L" ");
        }
        else
        {
            line += DistributionSymbol<T>(bin.count, total);
        }
    }
    return line;
}

}  // namespace

template <typename T>
std::wstring FormatHistogram(const Histogram<T>& histogram, const HistogramFormat& format,
                             const T* marker, const std::wstring* markerText)
{
    const std::int32_t total = histogram.GetSampleCount();
    std::wstring text = L"Histogram ";
    if (!format.Unit().empty())
    {
        text += L"(in " + format.Unit() + L")";
    }
    text += PrintfText(L"(#samples=%d)", static_cast<int>(total)) + L": ";
    if (histogram.GetUndefinedCount() != 0)
    {
        text += L"#undefined=" +
                CountText(histogram.GetUndefinedCount(), total, format.ShowPercentages()) + L", ";
    }
    if (format.ShowAverage())
    {
        text += PrintfText(L"avg=%lf, ", histogram.GetMean());
    }
    // A marker selects the strip even when the compact form is off, but only together with its
    // text; a marker alone is dropped, so the text pointer is never read while null.
    if (format.CompactForm() || (marker && markerText))
    {
        return text +
               DistributionLine(histogram, marker && markerText ? marker : nullptr, markerText);
    }
    if (format.IndexForm())
    {
        if (const auto* first = histogram.GetFirstNonEmptyBin())
        {
            text += PrintfText(L"bin[%d]=", static_cast<int>(first->index)) +
                    RangeText(first->lower, first->upper) + L", ";
        }
    }
    // Also keeps the divisions by the total below from meeting zero.
    if (total == 0)
    {
        return text;
    }
    const auto bins =
        histogram.GetBins(format.IncludeOuterBins(), format.FillRange(), kFilledBinLimit);
    const bool withBelow = format.IncludeOuterBins() && histogram.HasLowerBound();
    const bool withAbove = format.IncludeOuterBins() && histogram.HasUpperBound();
    for (std::size_t i = 0; i < bins.size(); ++i)
    {
        const auto& bin = bins[i];
        if (static_cast<double>(bin.count) / total < format.MinimumShare())
        {
            continue;
        }
        // Outer bins are recognised by position: with both bounds set and five bins, entries 0 and
        // 4 are the outer ones and 1 to 3 are ordinary.
        const bool ordinary = !(withBelow && i == 0) && !(withAbove && i + 1 == bins.size());
        text += BinEntry(histogram, bin, ordinary, format,
                         CountText(bin.count, total, format.ShowPercentages())) +
                L", ";
    }
    return text;
}

// The template body is visible only here, so a further sample type needs its own instantiation.
template std::wstring FormatHistogram<int>(const Histogram<int>&, const HistogramFormat&,
                                           const int*, const std::wstring*);
template std::wstring FormatHistogram<double>(const Histogram<double>&, const HistogramFormat&,
                                              const double*, const std::wstring*);

}  // namespace klmultimedia
