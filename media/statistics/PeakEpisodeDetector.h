#pragma once

#include <cstdint>

#include <boost/signals2/signal.hpp>

namespace klmultimedia
{

// Watches a stream of values against a threshold and reports peak episodes,
// runs of consecutive values above it: each value at or below the
// threshold is "normal", each above it a "peak", and the first normal value
// after a run ends the episode, reported with the run's largest value and
// its length before that value's normal. A jitter estimator feeds it the
// deviation of each packet's delay from its baseline; the detector itself
// knows nothing of audio. A threshold changed during an episode applies from
// the next value on; the episode's maximum and count go on.
//
// Not thread-safe: one thread feeds the values, and the slots (tracked as the
// signal library tracks them) run in that thread, inside AddValue.
class PeakEpisodeDetector
{
public:
    using ValueSignal = boost::signals2::signal<void(std::int32_t value)>;
    using EpisodeSignal = boost::signals2::signal<void(std::int32_t maximum, std::int32_t count)>;

    void SetThreshold(std::int32_t threshold) { m_threshold = threshold; }
    std::int32_t GetThreshold() const { return m_threshold; }
    bool IsInEpisode() const { return m_inEpisode; }

    void AddValue(std::int32_t value);

    ValueSignal& NormalSignal() { return m_normal; }
    ValueSignal& PeakSignal() { return m_peak; }
    EpisodeSignal& EpisodeEndSignal() { return m_episodeEnd; }

private:
    ValueSignal m_normal;
    ValueSignal m_peak;
    EpisodeSignal m_episodeEnd;
    std::int32_t m_threshold = 0;
    bool m_inEpisode = false;
    std::int32_t m_maximum = 0;
    std::int32_t m_count = 0;
};

}  // namespace klmultimedia
