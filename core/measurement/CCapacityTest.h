#pragma once

#include <atomic>
#include <cstdint>

#include "core/measurement/CMedianFilteredResultsTest.h"

namespace klhelper
{

// Measures the bottleneck capacity in kbit/s: a run sends a train of probes
// back to back (10, or 20 once the result is reliable); the partner times
// the train from its first to its last packet and answers with the elapsed
// microseconds; the bits of the train after its first packet over that time
// make one sample. A low capacity (1 to 127 kbit/s, from at least two
// samples) ends the test for good.
//
// Safe against calls from any thread; sends through the estimator.
class CCapacityTest : public CMedianFilteredResultsTest
{
public:
    static constexpr std::uint32_t kIntervalMs = 5000;
    static constexpr std::uint32_t kTrainLength = 10;
    static constexpr std::uint32_t kReliableTrainLength = 20;

    // `packetSize`: payload bytes of each probe; `overhead`: bytes the
    // carrier adds to each packet.
    CCapacityTest(CBandwidthEstimator& estimator, std::uint32_t packetSize, std::uint32_t overhead);
    ~CCapacityTest() override;

    void Start() override;
    void ProcessRequest(const BandwidthTestHeader& request) override;
    void ProcessResponse(const BandwidthTestHeader& response) override;
    std::int32_t GetTestType() const override { return BandwidthTestCapacity; }
    std::uint32_t GetInterval() const override { return kIntervalMs; }
    bool ShouldContinue() const override;

private:
    const std::uint32_t m_packetSize;
    const std::uint32_t m_overhead;
    // Arrival times of the partner's current train, in microseconds.
    std::atomic<std::int64_t> m_firstArrival{0};
    std::atomic<std::int64_t> m_lastArrival{0};
};

}  // namespace klhelper
