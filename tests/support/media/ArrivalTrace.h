#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace kltest
{

// One received frame of a trace: its stamp and when it arrived.
struct TraceArrival
{
    std::int32_t stamp = 0;
    std::int64_t timeUs = 0;
};

// How a trace of 20-ms voice frames is damaged on its way.
struct ArrivalTraceShape
{
    int frames = 500;
    std::int32_t firstStamp = 1;
    double randomLoss = 0.0;  // each frame lost on its own
    double burstStart = 0.0;  // chance that a burst of losses starts at a frame
    int burstLength = 5;      // frames lost in a burst
    int jitterMs = 0;         // extra delay, uniform in [0, jitterMs]
    double reordering = 0.0;  // chance that a frame is overtaken by the next one
    std::uint32_t seed = 1;
    std::int64_t startUs = 1'000'000;
};

// Frames sent every 20 ms, then lost, delayed and reordered as `shape`
// says; returned in order of arrival. The same shape gives the same trace.
inline std::vector<TraceArrival> MakeArrivalTrace(const ArrivalTraceShape& shape)
{
    constexpr std::int64_t kFrameUs = 20'000;
    std::mt19937 random(shape.seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> jitter(0, std::max(shape.jitterMs, 0));
    std::vector<TraceArrival> trace;
    int burstLeft = 0;
    for (int i = 0; i < shape.frames; ++i)
    {
        if (burstLeft == 0 && chance(random) < shape.burstStart)
        {
            burstLeft = shape.burstLength;
        }
        const bool lost = burstLeft > 0 || chance(random) < shape.randomLoss;
        burstLeft = std::max(burstLeft - 1, 0);
        const std::int64_t delay = static_cast<std::int64_t>(jitter(random)) * 1000;
        if (!lost)
        {
            trace.push_back({shape.firstStamp + i, shape.startUs + i * kFrameUs + delay});
        }
    }
    std::stable_sort(trace.begin(), trace.end(),
                     [](const TraceArrival& a, const TraceArrival& b)
                     { return a.timeUs < b.timeUs; });
    for (std::size_t i = 0; i + 1 < trace.size(); ++i)
    {
        if (chance(random) < shape.reordering)
        {
            std::swap(trace[i].stamp, trace[i + 1].stamp);  // the later frame overtakes
            ++i;
        }
    }
    return trace;
}

}  // namespace kltest
