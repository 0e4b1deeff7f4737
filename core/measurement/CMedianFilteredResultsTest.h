#pragma once

#include <boost/circular_buffer.hpp>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/measurement/IBandwidthTest.h"

namespace klhelper
{

class CBandwidthEstimator;

// A test whose result is the mean of its last 16 samples after dropping the
// outliers: every sample not strictly between median/8 and median*8. The
// reliability grows with the number of samples kept (0: none, 1: one or two,
// 2: three to five, 3: six or more).
//
// Safe against calls from any thread: one mutex guards samples and result.
class CMedianFilteredResultsTest : public IBandwidthTest
{
public:
    static constexpr std::size_t kSampleCapacity = 16;

    explicit CMedianFilteredResultsTest(CBandwidthEstimator& estimator);
    ~CMedianFilteredResultsTest() override;
    CMedianFilteredResultsTest(const CMedianFilteredResultsTest&) = delete;
    CMedianFilteredResultsTest& operator=(const CMedianFilteredResultsTest&) = delete;

    BandwidthTestResult GetResult() const override;

    // Stores one sample (overwriting the oldest of 16) and recomputes the
    // result.
    void AddSample(std::uint32_t value);
    bool HasReliableResult() const;
    std::size_t GetSampleCount() const;

protected:
    CBandwidthEstimator& GetEstimator() const { return m_estimator; }

private:
    CBandwidthEstimator& m_estimator;
    mutable std::mutex m_mutex;
    boost::circular_buffer<std::uint32_t> m_samples;
    std::uint32_t m_value = 0;
    std::int32_t m_reliability = 0;
};

}  // namespace klhelper
