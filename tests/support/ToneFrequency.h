#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kltest
{

// The frequency of a steady tone in mono samples at `rate`: its sign changes
// over half a second taken after its onset (the first sample beyond
// `threshold`) and a settling tenth of a second; 0 when less tone than that
// follows the onset.
template <typename Sample>
double ToneFrequency(const std::vector<Sample>& samples, double rate, Sample threshold)
{
    const auto onset = std::find_if(samples.begin(), samples.end(),
                                    [threshold](Sample s) { return std::abs(s) > threshold; });
    const auto settle = static_cast<std::size_t>(rate / 10);
    const auto stretch = static_cast<std::size_t>(rate / 2);
    const std::size_t start = static_cast<std::size_t>(onset - samples.begin()) + settle;
    if (onset == samples.end() || start + stretch > samples.size())
    {
        return 0;
    }
    std::size_t changes = 0;
    for (std::size_t i = start + 1; i < start + stretch; ++i)
    {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
        {
            ++changes;
        }
    }
    return changes / 2.0 / (static_cast<double>(stretch) / rate);
}

}  // namespace kltest
