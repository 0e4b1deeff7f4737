#pragma once

#include <cstdint>

namespace klhelper
{

// Test types of the bandwidth estimator's tests.
enum BandwidthTestType : std::int32_t
{
    BandwidthTestCapacity = 1,
    BandwidthTestRoundTripTime = 2
};

// The current figure of one test.
struct BandwidthTestResult
{
    std::int32_t testType = 0;  // BandwidthTestType
    // Capacity in kbit/s or round-trip time in microseconds; 0 while unknown.
    std::uint32_t value = 0;
    // 0 (none) to 3 (high).
    std::int32_t reliability = 0;
};

inline bool operator==(const BandwidthTestResult& a, const BandwidthTestResult& b)
{
    return a.testType == b.testType && a.value == b.value && a.reliability == b.reliability;
}

inline bool operator!=(const BandwidthTestResult& a, const BandwidthTestResult& b)
{
    return !(a == b);
}

}  // namespace klhelper
