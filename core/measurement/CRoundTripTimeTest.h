#pragma once

#include <boost/circular_buffer.hpp>
#include <cstdint>
#include <mutex>

#include "core/measurement/CMedianFilteredResultsTest.h"

namespace klhelper
{

// Measures the round-trip time in microseconds: a run sends one numbered
// probe and remembers when; the partner answers it at once; the time until
// the answer is one sample. Only the last 20 probes are remembered; an
// answer to an older or unknown probe adds no sample.
//
// Safe against calls from any thread; sends through the estimator.
class CRoundTripTimeTest : public CMedianFilteredResultsTest
{
public:
    static constexpr std::uint32_t kIntervalMs = 2000;
    static constexpr std::size_t kProbeHistory = 20;

    explicit CRoundTripTimeTest(CBandwidthEstimator& estimator);
    ~CRoundTripTimeTest() override;

    void Start() override;
    void ProcessRequest(const BandwidthTestHeader& request) override;
    void ProcessResponse(const BandwidthTestHeader& response) override;
    std::int32_t GetTestType() const override { return BandwidthTestRoundTripTime; }
    std::uint32_t GetInterval() const override { return kIntervalMs; }
    bool ShouldContinue() const override { return true; }

private:
    struct SentProbe
    {
        std::uint32_t sequenceNumber;
        std::int64_t sendTime;
    };

    std::mutex m_probeMutex;
    std::uint32_t m_sequenceCounter = 0;
    boost::circular_buffer<SentProbe> m_sentProbes;
};

}  // namespace klhelper
