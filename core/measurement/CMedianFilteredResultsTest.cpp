#include "core/measurement/CMedianFilteredResultsTest.h"

#include <algorithm>
#include <vector>

namespace klhelper
{
namespace
{

std::int32_t ReliabilityOfKeptSamples(std::size_t kept)
{
    if (kept == 0)
    {
        return 0;
    }
    if (kept <= 2)
    {
        return 1;
    }
    if (kept <= 5)
    {
        return 2;
    }
    return 3;
}

}  // namespace

CMedianFilteredResultsTest::CMedianFilteredResultsTest(CBandwidthEstimator& estimator)
    : m_estimator(estimator), m_samples(kSampleCapacity)
{
}

CMedianFilteredResultsTest::~CMedianFilteredResultsTest() = default;

BandwidthTestResult CMedianFilteredResultsTest::GetResult() const
{
    BandwidthTestResult result;
    result.testType = GetTestType();
    std::lock_guard<std::mutex> lock(m_mutex);
    result.value = m_value;
    result.reliability = m_reliability;
    return result;
}

void CMedianFilteredResultsTest::AddSample(std::uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.push_back(value);

    std::vector<std::uint32_t> sorted(m_samples.begin(), m_samples.end());
    std::sort(sorted.begin(), sorted.end());
    // The upper median for an even count. Bounds and sum are 64-bit so that
    // large samples neither wrap the upper bound nor the total.
    const std::uint64_t median = sorted[sorted.size() / 2];
    const std::uint64_t lower = median / 8;
    const std::uint64_t upper = median * 8;
    std::size_t kept = 0;
    std::uint64_t sum = 0;
    for (const std::uint32_t sample : sorted)
    {
        if (lower < sample && sample < upper)
        {
            ++kept;
            sum += sample;
        }
    }

    m_reliability = ReliabilityOfKeptSamples(kept);
    m_value = kept > 0
                  ? static_cast<std::uint32_t>(static_cast<double>(sum) / static_cast<double>(kept))
                  : 0;
}

bool CMedianFilteredResultsTest::HasReliableResult() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reliability != 0;
}

std::size_t CMedianFilteredResultsTest::GetSampleCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples.size();
}

}  // namespace klhelper
