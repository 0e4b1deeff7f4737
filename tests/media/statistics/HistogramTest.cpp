/*
 * Covers the arithmetic of Histogram and of WindowedHistogram, which keeps a histogram in step
 * with a sliding list of samples. A histogram needs its bin width and any bounds before Init, and
 * takes samples after that; MakeIntHistogram does this for the unbounded integer cases. Samples
 * are then read back as bins, as ordered samples or as figures such as the mean, the percentiles
 * and the spread. The tests also fix the results for empty histograms, undefined samples, values
 * outside the bounds and values at the limits of int, and compare mean and spread with Python's.
 */
#include <climits>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/statistics/Histogram.h"
#include "media/statistics/HistogramReport.h"
#include "media/statistics/WindowedHistogram.h"
#include "tests/support/ProcessRunner.h"

namespace
{

using klmultimedia::Histogram;
using klmultimedia::HistogramFormat;
using klmultimedia::WindowedHistogram;
using IntHistogram = Histogram<int>;

IntHistogram MakeIntHistogram(int width, const std::vector<int>& samples)
{
    IntHistogram histogram;
    histogram.SetBinWidth(width);
    histogram.Init();
    for (const int sample : samples)
    {
        histogram.Add(sample);
    }
    return histogram;
}

// Reduces bins to their counts, in the order given, so that a whole bin list can be compared at
// once.
std::vector<int> BinCounts(const std::vector<IntHistogram::Bin>& bins)
{
    std::vector<int> counts;
    for (const auto& bin : bins)
    {
        counts.push_back(bin.count);
    }
    return counts;
}

TEST(StatisticsHistogramTest, BinsMeanMinimumMaximumAndSpread)
{
    // The mean comes from the samples themselves, but the minimum and maximum are the edges of the
    // outermost filled bins: 0 and 19, not 5 and 15. The spread mixes both, measuring bin centres
    // against the sample mean 11.667: (51.36 + 2 × 8.03) / 3 = 22.47, whose root is 4.7405.
    const auto histogram = MakeIntHistogram(10, {5, 15, 15});
    const auto bins = histogram.GetBins(false, false, std::nullopt);
    ASSERT_EQ(bins.size(), 2u);
    EXPECT_EQ(bins[0].GetLowerBound(), 0);
    EXPECT_EQ(bins[0].count, 1);
    EXPECT_EQ(bins[1].GetLowerBound(), 10);
    // GetUpperBound gives the last integer inside the bin, whereas the `upper` member used in the
    // next test is exclusive.
    EXPECT_EQ(bins[1].GetUpperBound(), 19);
    EXPECT_EQ(bins[1].count, 2);
    EXPECT_NEAR(histogram.GetMean(), 35.0 / 3.0, 1e-12);
    const auto statistics = histogram.GetStatistics();
    EXPECT_EQ(statistics.minimum, 0);
    EXPECT_EQ(statistics.maximum, 19);
    EXPECT_NEAR(statistics.standardDeviation, 4.7405, 1e-4);  // centres 4.5 and 14.5
}

TEST(StatisticsHistogramTest, BoundsWidenToWholeBinsAndCatchOutsideSamples)
{
    IntHistogram histogram;
    histogram.SetBinWidth(10);
    histogram.SetLowerBound(15);
    histogram.SetUpperBound(42);
    histogram.Init();
    // floor(15 / 10) = 1 and ceil(42 / 10) − 1 = 4, so the regular bins span 10 to 49. The four
    // samples probe both edges: 10 and 49 are just inside, 9 and 50 just outside.
    EXPECT_EQ(histogram.GetIndexRange(true), std::make_pair(1, 4));
    histogram.Add(9);
    histogram.Add(50);
    histogram.Add(49);
    histogram.Add(10);
    // The first argument asks for the two outer bins as well; they come first and last in the
    // list.
    const auto bins = histogram.GetBins(true, false, std::nullopt);
    ASSERT_EQ(bins.size(), 4u);
    EXPECT_FALSE(bins[0].HasLowerBound());
    EXPECT_EQ(*bins[0].upper, 10);  // below
    EXPECT_EQ(bins[0].count, 1);
    EXPECT_EQ(bins[1].index, 1);
    EXPECT_EQ(bins[2].index, 4);
    EXPECT_EQ(*bins[3].lower, 50);  // above
    EXPECT_FALSE(bins[3].HasUpperBound());
    EXPECT_EQ(bins[3].count, 1);
    const auto range = histogram.GetRangeBin(true);
    EXPECT_EQ(*range.lower, 10);
    EXPECT_EQ(*range.upper, 50);
    EXPECT_EQ(range.count, 2);  // the outside samples are not in the range
    // Double bounds widen the same way: ceil(42 / 10) − 1 = 4.
    Histogram<double> energies;
    energies.SetBinWidth(10.0);
    energies.SetLowerBound(15.0);
    energies.SetUpperBound(42.0);
    energies.Init();
    EXPECT_EQ(energies.GetIndexRange(true), std::make_pair(1, 4));
}

TEST(StatisticsHistogramTest, NegativeValuesFloorToTheirBin)
{
    struct Case
    {
        int width;
        int value;
        int index;
    };
    // C++ integer division truncates towards zero, which would put −11 into bin −1 at width 10;
    // flooring gives −2. Exact multiples such as −10 and −3 must not slip one bin further down.
    const Case cases[] = {{10, -10, -1}, {10, -11, -2}, {10, -1, -1}, {10, 0, 0},
                          {10, 9, 0},    {1, -7, -7},   {3, -3, -1},  {3, -4, -2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.value));
        const auto histogram = MakeIntHistogram(c.width, {c.value});
        EXPECT_EQ(histogram.GetBinIndex(c.value), c.index);
        ASSERT_NE(histogram.GetFirstNonEmptyBin(), nullptr);
        EXPECT_EQ(histogram.GetFirstNonEmptyBin()->index, c.index);
        // The minimum is the bin's lower edge, not the sample: −11 at width 10 gives −20.
        EXPECT_EQ(histogram.GetMinimum(), c.index * c.width);
    }
    Histogram<double> energies;
    energies.SetBinWidth(0.5);
    energies.Init();
    EXPECT_EQ(energies.GetBinIndex(-0.25), -1);
    EXPECT_EQ(energies.GetBinIndex(1.75), 3);
}

TEST(StatisticsHistogramTest, PercentilesAndTheEmptyHistogram)
{
    const auto tenValues = MakeIntHistogram(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // A percentile is found at the first bin where the running share reaches the fraction. For
    // 0.95, nine values give only 0.9, so the answer is 10.
    EXPECT_EQ(tenValues.GetPercentile(0.5, false), 5);
    EXPECT_EQ(tenValues.GetPercentile(0.95, false), 10);
    EXPECT_EQ(tenValues.GetPercentile(0.05, false), 1);

    const auto empty = MakeIntHistogram(1, {});
    // Without samples the minimum and maximum are swapped extremes. The mean is the smallest
    // positive normal double, not 0, so a caller must check the sample count rather than test the
    // mean for zero.
    EXPECT_EQ(empty.GetMinimum(), INT_MAX);
    EXPECT_EQ(empty.GetMaximum(), INT_MIN);
    EXPECT_EQ(empty.GetMean(), 2.2250738585072014e-308);
    EXPECT_EQ(empty.GetPercentile(0.5, false), INT_MAX);
    EXPECT_EQ(empty.GetStatistics().standardDeviation, 0.0);

    auto withUndefined = MakeIntHistogram(1, {1, 2, 3});
    withUndefined.Add(klmultimedia::OptionalValue<int>());
    // With `true`, undefined samples count as lying below all values: one in four covers the
    // fraction 0.2, and the result is INT_MIN. With `false`, the fraction applies to the three
    // defined samples, so 0.5 is passed at 2 (2 / 3).
    EXPECT_EQ(withUndefined.GetPercentile(0.2, true), INT_MIN);
    EXPECT_EQ(withUndefined.GetPercentile(0.5, true), 1);  // 1/4 undefined + 1/4
    EXPECT_EQ(withUndefined.GetPercentile(0.5, false), 2);
    EXPECT_EQ(withUndefined.GetUndefinedCount(), 1);
    EXPECT_EQ(withUndefined.GetSampleCount(), 4);
    EXPECT_DOUBLE_EQ(withUndefined.GetMean(), 2.0);  // undefined samples are not in the mean

    // A bin above the upper bound has no upper limit: its percentile is INT_MAX.
    IntHistogram bounded;
    bounded.SetBinWidth(1);
    bounded.SetUpperBound(5);
    bounded.Init();
    bounded.Add(7);
    EXPECT_EQ(bounded.GetPercentile(0.5, false), INT_MAX);
}

TEST(StatisticsHistogramTest, GapFillingStopsAtTheMaximumSpan)
{
    const auto histogram = MakeIntHistogram(1, {0, 100});
    // Bins 0 to 100 make a span of 101. A limit of 20 is exceeded, and then no gap is filled at
    // all instead of the first 20 bins; a limit of 200 lets every gap be filled.
    EXPECT_EQ(BinCounts(histogram.GetBins(false, true, 20u)), (std::vector<int>{1, 1}));
    const auto filled = histogram.GetBins(false, true, 200u);
    ASSERT_EQ(filled.size(), 101u);
    EXPECT_EQ(filled[50].index, 50);
    EXPECT_EQ(filled[50].count, 0);
    EXPECT_EQ(*filled[50].lower, 50);
    EXPECT_EQ(histogram.GetBins(false, true, std::nullopt).size(), 101u);
    // Pointers fill only with bins that exist.
    EXPECT_EQ(histogram.GetBinPointers(false, true, 200u).size(), 2u);
}

TEST(StatisticsHistogramTest, RemovalsLeaveEmptyBinsUntilTheNextCleanUp)
{
    auto histogram = MakeIntHistogram(1, {1, 2, 3, 5});
    histogram.Remove(2);
    histogram.Remove(5);
    // Bin 5 exists too, but the list ends at the last non-empty bin, 3. Bin 2 lies between filled
    // bins and is returned although it is empty.
    EXPECT_EQ(histogram.GetBinPointers(false, true, std::nullopt).size(), 3u);  // 1, 2, 3 exist
    EXPECT_EQ(histogram.GetMaximum(), 3);  // empty bins do not count
    // The four samples from the set-up count towards the hundred adds: 4 + 95 = 99. The two
    // removals do not. The add after the loop therefore triggers the sweep that deletes the
    // emptied bin 2.
    for (int i = 0; i < 95; ++i)
    {
        histogram.Add(1);
    }
    EXPECT_EQ(histogram.GetBinPointers(false, true, std::nullopt).size(), 3u);  // 99 adds
    histogram.Add(1);
    EXPECT_EQ(histogram.GetBinPointers(false, true, std::nullopt).size(), 2u);  // 100th: swept
    EXPECT_EQ(histogram.GetSampleCount(), 98);
}

TEST(StatisticsHistogramTest, SampleWalksTakeWholeBins)
{
    // Bins: 25 ×1, 20 ×1, 5 ×1, 0 ×5.
    const auto histogram = MakeIntHistogram(1, {0, 25, 0, 20, 0, 5, 0, 0});
    // Until at least four: the whole bin 0 comes in.
    EXPECT_EQ(histogram.GetSamplesInOrder(true, 4u), (std::vector<int>{25, 20, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(histogram.GetSamplesInOrder(true, 2u), (std::vector<int>{25, 20}));
    EXPECT_EQ(histogram.GetSamplesInOrder(false, 1u), (std::vector<int>{0, 0, 0, 0, 0}));

    // The exact-limit rule: it stops only when the count meets the limit.
    const auto top = MakeIntHistogram(1, {9, 8, 8, 7, 6});
    // GetSampleBins returns one entry per sample, so bin 8 appears twice. Unlike
    // GetSamplesInOrder, it compares for equality: with limit 2 the count goes from 1 to 3 and
    // never meets it.
    EXPECT_EQ(top.GetSampleBins(true, 3u).size(), 3u);  // 9, 8, 8
    EXPECT_EQ(top.GetSampleBins(true, 2u).size(), 5u);  // passes 2 inside bin 8: runs on
    EXPECT_EQ(top.GetSampleBins(true, std::nullopt).size(), 5u);
    EXPECT_EQ(top.GetSamplesInOrder(true, 2u), (std::vector<int>{9, 8, 8}));
}

TEST(StatisticsHistogramTest, ClearKeepsTheWidenedBounds)
{
    IntHistogram histogram;
    histogram.SetBinWidth(10);
    histogram.SetLowerBound(15);
    histogram.Init();
    histogram.Add(3);
    histogram.Add(33);
    histogram.Clear();
    EXPECT_EQ(histogram.GetSampleCount(), 0);
    EXPECT_EQ(histogram.GetMean(), 2.2250738585072014e-308);
    histogram.Add(9);
    // The earlier 3 fell into this same outer bin, so a count of 1 instead of 2 shows that Clear
    // emptied the outer bin as well.
    EXPECT_EQ(histogram.GetBins(true, false, std::nullopt).front().count, 1);  // below 10
}

TEST(StatisticsHistogramTest, MeanAndSpreadAgreeWithPythonsStatistics)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    // The seed is fixed, but the standard does not prescribe how uniform_int_distribution maps the
    // generator's output, so the samples can differ between libraries. The expected figures are
    // therefore computed from the very samples drawn, not stored.
    std::mt19937 random(66);
    std::uniform_int_distribution<int> delay(-40, 300);
    IntHistogram histogram = MakeIntHistogram(1, {});
    std::ostringstream values;
    for (int i = 0; i < 2000; ++i)
    {
        const int value = delay(random);
        histogram.Add(value);
        values << value << ' ';
    }
    // With bin width 1 every bin's centre is its value: the spread is the
    // population standard deviation of the samples.
    const auto output = kltest::RunPython(
        "import statistics,sys\n"
        "v=[int(x) for x in sys.argv[1].split()]\n"
        "print(repr(statistics.fmean(v)), repr(statistics.pstdev(v)), min(v), max(v))\n",
        {values.str()});
    // Stops the test before an absent output is dereferenced.
    ASSERT_TRUE(output);
    std::istringstream read(*output);
    double mean = 0;
    double deviation = 0;
    int minimum = 0;
    int maximum = 0;
    // The order must match the print call in the script: mean, deviation, minimum, maximum.
    read >> mean >> deviation >> minimum >> maximum;
    const auto statistics = histogram.GetStatistics();
    EXPECT_NEAR(statistics.mean, mean, 1e-9);
    EXPECT_NEAR(statistics.standardDeviation, deviation, 1e-9);
    EXPECT_EQ(statistics.minimum, minimum);
    EXPECT_EQ(statistics.maximum, maximum);
}

TEST(StatisticsHistogramTest, ExtremeValuesDoNotOverflowTheirBins)
{
    auto histogram = MakeIntHistogram(1, {INT_MAX, INT_MIN, INT_MAX});
    // The exclusive limit of bin INT_MAX would be INT_MAX + 1. It is held at INT_MAX, and the last
    // integer below that is INT_MAX − 1, one less than the sample.
    EXPECT_EQ(histogram.GetMaximum(), INT_MAX - 1);  // the top bin's limit saturates
    EXPECT_EQ(histogram.GetMinimum(), INT_MIN);
    EXPECT_DOUBLE_EQ(histogram.GetMean(), (2.0 * INT_MAX + INT_MIN) / 3.0);
    // At width 7 both outermost bins reach past the range of int: the lowest would start at
    // −2147483653 and the highest would end at 2147483653.
    const auto wide = MakeIntHistogram(7, {INT_MAX, INT_MIN});
    EXPECT_EQ(wide.GetBins(false, false, std::nullopt).size(), 2u);
}

TEST(StatisticsWindowedHistogramTest, KeepsOnlyTheLastSamples)
{
    WindowedHistogram<int> window;
    window.GetHistogram().SetBinWidth(1);
    window.GetHistogram().Init();
    window.SetWindowSize(3);
    // The fourth push removes the oldest sample, 1, from the histogram, which leaves 2, 3 and 4.
    for (const int sample : {1, 2, 3, 4})
    {
        window.Push(sample);
    }
    EXPECT_EQ(BinCounts(window.GetHistogram().GetBins(false, false, std::nullopt)),
              (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(window.GetHistogram().GetMinimum(), 2);
    // Shrinking the window evicts at once, without waiting for the next push: 2 goes, 3 and 4
    // stay.
    window.SetWindowSize(2);
    EXPECT_EQ(window.GetHistogram().GetMinimum(), 3);
    EXPECT_EQ(window.GetHistogram().GetSampleCount(), 2);
    window.ReplaceNewest(9);
    EXPECT_EQ(window.GetHistogram().GetMaximum(), 9);
    EXPECT_EQ(window.GetWindow().back(), 9);
    window.Push(klmultimedia::OptionalValue<int>());
    // The window holds 9 and an undefined sample, since the push evicted the 3. The shift makes 7
    // of the 9 and leaves the undefined sample as it is.
    window.OffsetAll(-2);
    EXPECT_EQ(window.GetHistogram().GetMinimum(), 7);
    EXPECT_EQ(window.GetHistogram().GetUndefinedCount(), 1);
    // Wider bins move sample by sample: 1 and 9 share a bin until the shift.
    WindowedHistogram<int> wide;
    wide.GetHistogram().SetBinWidth(10);
    wide.GetHistogram().Init();
    wide.SetWindowSize(4);
    wide.Push(1);
    wide.Push(9);
    // 1 and 9 become 6 and 14, in bins 0 and 1. Moving whole bins by 5 could not express this, as
    // the shift is not a multiple of the width 10.
    wide.OffsetAll(5);
    EXPECT_EQ(BinCounts(wide.GetHistogram().GetBins(false, false, std::nullopt)),
              (std::vector<int>{1, 1}));
    EXPECT_EQ(wide.GetHistogram().GetMean(), 10.0);
    window.Clear();
    EXPECT_EQ(window.GetHistogram().GetSampleCount(), 0);
    window.ReplaceNewest(5);  // nothing to replace
    EXPECT_EQ(window.GetHistogram().GetSampleCount(), 0);
}

}  // namespace
