#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace klplatform
{

// Sound that is dropped to keep a stream in time (a block for the speakers'
// clock, the front of a capture for its blocks) is sound nobody misses: no
// sample above this (40 dB below full scale).
constexpr float kQuietSamplePeak = 0.01F;

inline bool IsQuietSamples(const float* samples, std::size_t count)
{
    return std::all_of(samples, samples + count,
                       [](float sample) { return std::fabs(sample) < kQuietSamplePeak; });
}

}  // namespace klplatform
