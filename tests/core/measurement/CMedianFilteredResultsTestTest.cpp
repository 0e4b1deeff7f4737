/*
 * Feeds sample lists to a median filter and checks the value, the reliability grade and the sample
 * count that come out. A stub subclass supplies the pure test operations, so samples enter through
 * AddSample alone and no packets or clock take part. Each table row builds a fresh estimator and
 * filter, because samples stay in the filter between calls.
 */
#include "core/measurement/CMedianFilteredResultsTest.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/RecordingBandwidthEstimator.h"

namespace klhelper
{
namespace
{

// Only the filter is under test; the test operations do nothing.
class FilterOnlyTest : public CMedianFilteredResultsTest
{
public:
    using CMedianFilteredResultsTest::CMedianFilteredResultsTest;
    void Start() override {}
    void ProcessRequest(const BandwidthTestHeader&) override {}
    void ProcessResponse(const BandwidthTestHeader&) override {}
    // The 7 comes back as the first field of each expected BandwidthTestResult, which shows that
    // the result takes its type from this override.
    std::int32_t GetTestType() const override { return 7; }
    std::uint32_t GetInterval() const override { return 1000; }
    bool ShouldContinue() const override { return true; }
};

std::vector<std::uint32_t> Repeat(std::uint32_t value, std::size_t count)
{
    return std::vector<std::uint32_t>(count, value);
}

std::vector<std::uint32_t> Concat(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CMedianFilteredResultsTestTest, NoSamplesGiveNoResult)
{
    kltest::RecordingBandwidthEstimator estimator;
    FilterOnlyTest test(estimator);
    const BandwidthTestResult expected{7, 0, 0};
    EXPECT_EQ(expected, test.GetResult());
    EXPECT_FALSE(test.HasReliableResult());
    EXPECT_EQ(0u, test.GetSampleCount());
}

TEST(CMedianFilteredResultsTestTest, FiltersAroundTheMedianAndGradesByKeptSamples)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> samples;
        std::uint32_t value;
        std::int32_t reliability;
    };
    // The middle sample is sorted[n / 2], and a sample counts if it lies strictly between an
    // eighth and eight times of it. For {8, 64} the median is 64, so 8 sits on the lower bound and
    // drops out. One or two kept samples grade 1, three to five grade 2, six grade 3. Eight times
    // 0xF0000000 needs more than 32 bits; wrapped, it would be 0x80000000 and reject the samples
    // themselves.
    const Case cases[] = {
        {"one sample", {100}, 100, 1},
        {"two samples", {100, 300}, 200, 1},
        {"three samples", {100, 200, 300}, 200, 2},
        {"five samples", {10, 10, 10, 10, 11}, 10, 2},
        {"six samples", Repeat(50, 6), 50, 3},
        {"outlier above eight times the median", {100, 100, 100, 5000}, 100, 2},
        {"outlier below an eighth of the median", {12, 100, 100, 100}, 100, 2},
        {"bounds are exclusive", {8, 64}, 64, 1},
        {"upper median of an even count", {10, 1000}, 1000, 1},
        {"mean is truncated", {100, 101}, 100, 1},
        {"zeros are never kept", {0, 0, 0}, 0, 0},
        {"ring keeps the last sixteen", Concat(Repeat(1000, 16), Repeat(10, 16)), 10, 3},
        {"large samples keep their upper bound", {0xF0000000u, 0xF0000000u}, 0xF0000000u, 1},
        {"large sums do not wrap", {0x90000000u, 0x90000000u, 0x90000002u}, 0x90000000u, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::RecordingBandwidthEstimator estimator;
        FilterOnlyTest test(estimator);
        for (const std::uint32_t sample : c.samples)
        {
            test.AddSample(sample);
        }
        const BandwidthTestResult expected{7, c.value, c.reliability};
        EXPECT_EQ(expected, test.GetResult()) << "got value " << test.GetResult().value
                                              << " reliability " << test.GetResult().reliability;
        EXPECT_EQ(c.reliability != 0, test.HasReliableResult());
        // The count is of stored samples, outliers included, and stops at the ring's sixteen.
        EXPECT_EQ(std::min<std::size_t>(c.samples.size(), 16), test.GetSampleCount());
    }
}

}  // namespace
}  // namespace klhelper
