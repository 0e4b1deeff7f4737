/*
 * Pins down the exact text that Histogram::ToString produces, in its two forms. The list form
 * names each non-empty bin with its share or count, after the optional unit, undefined share and
 * average; the compact form draws one character per bin over a range. ReportIntHistogram builds
 * the integer histograms and ReportFormat the formats, while histograms with bounds or double
 * values are set up in the tests themselves, with width and bounds given before Init and samples
 * added after it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/statistics/Histogram.h"
#include "media/statistics/HistogramReport.h"

namespace
{

using klmultimedia::Histogram;
using klmultimedia::HistogramFormat;
using klmultimedia::OptionalValue;

// A default-made OptionalValue in the list becomes an undefined sample; plain numbers convert to
// defined ones. The histogram has no bounds, so no sample falls into an outer bin.
Histogram<int> ReportIntHistogram(int width, const std::vector<OptionalValue<int>>& samples)
{
    Histogram<int> histogram;
    histogram.SetBinWidth(width);
    histogram.Init();
    for (const auto& sample : samples)
    {
        histogram.Add(sample);
    }
    return histogram;
}

HistogramFormat ReportFormat(bool percentages, bool average)
{
    HistogramFormat format;
    format.SetShowPercentages(percentages);
    format.SetShowAverage(average);
    return format;
}

TEST(HistogramReportTest, BinListTexts)
{
    const OptionalValue<int> undefined;
    struct Case
    {
        const char* name;
        Histogram<int> histogram;
        HistogramFormat format;
        std::wstring text;
    };
    std::vector<int> fourHundredZeros(400, 0);
    std::vector<OptionalValue<int>> fiveHundred(fourHundredZeros.begin(), fourHundredZeros.end());
    fiveHundred.insert(fiveHundred.end(), 100, 1);
    // 2001 ones and a single 7: the 7 has 1 / 2002 = 0.04995 %, which would print as 0.0%, so its
    // count is written instead (#7=1). The ones have 99.95005 % and round up to 100.0%.
    std::vector<OptionalValue<int>> manyOnes(2001, 1);
    manyOnes.push_back(7);
    // Shares are taken over all samples, the average over the defined ones: for 0, 1 and undefined
    // each share is 1 / 3 = 33.3%, but the average is 1 / 2 = 0.5. Integer bins of width 1 print
    // as a single value, wider ones as a half-open range. A default HistogramFormat shows both
    // percentages and the average.
    const Case cases[] = {
        {"estimator format", ReportIntHistogram(1, {0, 0, 0, 1}), ReportFormat(true, false),
         L"Histogram (#samples=4): #0=75.0%, #1=25.0%, "},
        {"absolute counts", ReportIntHistogram(1, {0, 0, 0, 1}), ReportFormat(false, false),
         L"Histogram (#samples=4): #0=3, #1=1, "},
        {"default format", ReportIntHistogram(1, {0, 0, 0, 1}), HistogramFormat(),
         L"Histogram (#samples=4): avg=0.250000, #0=75.0%, #1=25.0%, "},
        {"500 samples", ReportIntHistogram(1, fiveHundred), ReportFormat(true, false),
         L"Histogram (#samples=500): #0=80.0%, #1=20.0%, "},
        {"undefined", ReportIntHistogram(1, {0, 1, undefined}), HistogramFormat(),
         L"Histogram (#samples=3): #undefined=33.3%, avg=0.500000, #0=33.3%, #1=33.3%, "},
        {"width 10", ReportIntHistogram(10, {3, 15}), ReportFormat(true, false),
         L"Histogram (#samples=2): #[0,10)=50.0%, #[10,20)=50.0%, "},
        {"share under 0.05 %", ReportIntHistogram(1, manyOnes), ReportFormat(true, false),
         L"Histogram (#samples=2002): #1=100.0%, #7=1, "},
        {"one in eight", ReportIntHistogram(1, {1, 2, 2, 2, 2, 2, 2, 2}), ReportFormat(true, false),
         L"Histogram (#samples=8): #1=12.5%, #2=87.5%, "},
        {"only undefined", ReportIntHistogram(1, {undefined}), HistogramFormat(),
         L"Histogram (#samples=1): #undefined=100.0%, avg=0.000000, "},
        {"empty", ReportIntHistogram(1, {}), HistogramFormat(),
         L"Histogram (#samples=0): avg=0.000000, "},
        {"negative values", ReportIntHistogram(1, {-2, -2}), ReportFormat(false, true),
         L"Histogram (#samples=2): avg=-2.000000, #-2=2, "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.histogram.ToString(c.format), c.text);
    }
}

TEST(HistogramReportTest, UnitOuterBinsAndDoubles)
{
    auto histogram = ReportIntHistogram(1, {4});
    histogram.SetUnit(L"ms");
    EXPECT_EQ(histogram.ToString(), L"Histogram (in ms)(#samples=1): avg=4.000000, #4=100.0%, ");

    Histogram<int> bounded;
    bounded.SetBinWidth(1);
    bounded.SetLowerBound(2);
    bounded.SetUpperBound(5);
    bounded.Init();
    // The upper bound is exclusive: the last regular bin is 4, so both nines land in [5,inf). The
    // 0 lies under the lower bound 2, and with width 1 that outer bin is written with its last
    // integer, as (-inf,1].
    for (const int sample : {0, 3, 9, 9})
    {
        bounded.Add(sample);
    }
    EXPECT_EQ(bounded.ToString(ReportFormat(false, false)),
              L"Histogram (#samples=4): #(-inf,1]=1, #3=1, #[5,inf)=2, ");

    Histogram<int> wide;
    wide.SetBinWidth(10);
    wide.SetLowerBound(10);
    wide.Init();
    wide.Add(5);
    wide.Add(25);
    EXPECT_EQ(wide.ToString(ReportFormat(false, false)),
              L"Histogram (#samples=2): #(-inf,10)=1, #[20,30)=1, ");

    Histogram<double> energies;
    energies.SetBinWidth(0.5);
    energies.Init();
    // −1.25 / 0.5 = −2.5 floors to bin −3, which starts at −1.5. Double bins print as ranges
    // whatever their width.
    energies.Add(-1.25);
    energies.Add(2.0);
    EXPECT_EQ(energies.ToString(ReportFormat(true, true)),
              L"Histogram (#samples=2): avg=0.375000, #[-1.5,-1)=50.0%, #[2,2.5)=50.0%, ");
}

TEST(HistogramReportTest, DistributionLines)
{
    HistogramFormat compact;
    compact.SetCompactForm(true);
    compact.SetShowAverage(false);

    // Nine in the first bin, one in the third.
    std::vector<OptionalValue<int>> nineAndOne(9, 0);
    // Digits stand for tens of percent: 90 % gives 9 and 10 % gives 1, with a dot for the empty
    // bin between them. A full 100 % needs one character too and is written A.
    nineAndOne.push_back(2);
    EXPECT_EQ(ReportIntHistogram(1, nineAndOne).ToString(compact),
              L"Histogram (#samples=10): Range [0,3) WQ: 9.1");
    EXPECT_EQ(ReportIntHistogram(1, {5, 5}).ToString(compact),
              L"Histogram (#samples=2): Range [5,6) WQ: A");
    // 2 % to under 10 % is "o", under 2 % is ":".
    std::vector<OptionalValue<int>> shares(100, 0);
    // Of 106 samples, 100 are 94.3 % (9), 5 are 4.7 % (o) and 1 is 0.9 % (:).
    shares.insert(shares.end(), 5, 1);
    shares.push_back(2);
    EXPECT_EQ(ReportIntHistogram(1, shares).ToString(compact),
              L"Histogram (#samples=106): Range [0,3) WQ: 9o:");
    EXPECT_EQ(ReportIntHistogram(1, {}).ToString(compact),
              L"Histogram (#samples=0): Range (-inf,inf) WQ: ");

    Histogram<int> bounded;
    bounded.SetBinWidth(1);
    bounded.SetLowerBound(0);
    bounded.SetUpperBound(4);
    bounded.Init();
    // With both bounds set the range is known without samples, so its four empty bins are drawn.
    // The unbounded empty histogram above has no bins to draw.
    EXPECT_EQ(bounded.ToString(compact), L"Histogram (#samples=0): Range [0,4) WQ: ....");

    Histogram<double> energies;
    energies.SetBinWidth(1.0);
    energies.SetLowerBound(-3.0);
    energies.SetUpperBound(2.0);
    energies.Init();
    energies.Add(-2.5);
    // Given a value and a marker, the compact form draws only the marker: −0.5 floors to bin −1,
    // the third of the five bins from −3 to 1. The sample's own bin, the first, stays blank.
    EXPECT_EQ(energies.ToString(compact, -0.5, L"|"),
              L"Histogram (#samples=1): Range [-3,2) WQ:   |  ");
}

}  // namespace
