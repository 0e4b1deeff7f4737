#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kltest
{

// Where a steady tone in mono samples at `rate` changes its sign, over half a
// second taken after its onset (the first sample beyond `threshold`) and a
// settling tenth of a second; empty when less tone than that follows the
// onset.
template <typename Sample>
std::vector<std::size_t> ToneSignChanges(const std::vector<Sample>& samples, double rate,
                                         Sample threshold)
{
    const auto onset = std::find_if(samples.begin(), samples.end(),
                                    [threshold](Sample s) { return std::abs(s) > threshold; });
    const auto settle = static_cast<std::size_t>(rate / 10);
    const auto stretch = static_cast<std::size_t>(rate / 2);
    const std::size_t start = static_cast<std::size_t>(onset - samples.begin()) + settle;
    std::vector<std::size_t> changes;
    if (onset == samples.end() || start + stretch > samples.size())
    {
        return changes;
    }
    for (std::size_t i = start + 1; i < start + stretch; ++i)
    {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
        {
            changes.push_back(i);
        }
    }
    return changes;
}

// The tone's frequency from the count of its sign changes over that half
// second; 0 when less tone follows the onset.
template <typename Sample>
double ToneFrequency(const std::vector<Sample>& samples, double rate, Sample threshold)
{
    const auto changes = ToneSignChanges(samples, rate, threshold);
    return changes.size() / 2.0 / (static_cast<double>(static_cast<std::size_t>(rate / 2)) / rate);
}

// The same tone's frequency from the spans between its sign changes, only
// those within a quarter of the median (or a sample) kept: a stretch of
// silence within the half second (a stream that ran dry for a moment on a
// loaded machine) is one long span and cuts the half cycles at its ends
// short, and neither shifts the frequency as the silence lowers the count of
// changes. The mean of the spans kept, so that a tone between whole samples
// reads as precisely as by counting. 0 as above.
template <typename Sample>
double ToneFrequencyAcrossGaps(const std::vector<Sample>& samples, double rate, Sample threshold)
{
    const auto changes = ToneSignChanges(samples, rate, threshold);
    if (changes.size() < 2)
    {
        return 0;
    }
    std::vector<std::size_t> spans;
    for (std::size_t i = 1; i < changes.size(); ++i)
    {
        spans.push_back(changes[i] - changes[i - 1]);
    }
    std::vector<std::size_t> sorted = spans;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = static_cast<double>(sorted[sorted.size() / 2]);
    const double within = std::max(1.0, median / 4);
    double sum = 0;
    std::size_t count = 0;
    for (const std::size_t span : spans)
    {
        if (std::abs(static_cast<double>(span) - median) <= within)
        {
            sum += static_cast<double>(span);
            ++count;
        }
    }
    return rate / 2.0 / (sum / static_cast<double>(count));
}

}  // namespace kltest
