#pragma once

#include <cstdint>

#include "core/measurement/BandwidthTestHeader.h"
#include "core/measurement/BandwidthTestResult.h"

namespace klhelper
{

// One test of a bandwidth estimator. The estimator starts it from its
// schedule and hands it the partner's probes (requests) and the answers to
// our own probes (responses); the test sends through its estimator.
// Implementations are safe against calls from any thread.
class IBandwidthTest
{
public:
    virtual ~IBandwidthTest();

    // Sends this run's probes.
    virtual void Start() = 0;
    // The partner's probe arrived.
    virtual void ProcessRequest(const BandwidthTestHeader& request) = 0;
    // The answer to one of our probes arrived.
    virtual void ProcessResponse(const BandwidthTestHeader& response) = 0;
    virtual std::int32_t GetTestType() const = 0;
    // The base interval between runs, in milliseconds.
    virtual std::uint32_t GetInterval() const = 0;
    virtual BandwidthTestResult GetResult() const = 0;
    // False once the test is not to be scheduled again.
    virtual bool ShouldContinue() const = 0;
};

}  // namespace klhelper
