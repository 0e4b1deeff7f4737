// 20-ms voice frames through the jitter buffer, Put as they arrive and one
// Get per frame period, over a trace with 5 % loss and some reordering;
// beside it the same frames pushed into and popped out of a plain ring of
// the same packets, in the same run. Items are frames put.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "media/voip/jitter/JitterBufferB.h"
#include "tests/support/media/ArrivalTrace.h"

namespace
{

constexpr std::int64_t kBenchFrameUs = 20'000;

struct BenchPayload : klmultimedia::IJitterBufferPacketData
{
};

const std::vector<kltest::TraceArrival>& BenchTrace()
{
    static const std::vector<kltest::TraceArrival> trace = []
    {
        kltest::ArrivalTraceShape shape;
        shape.frames = 3000;
        shape.randomLoss = 0.05;
        shape.jitterMs = 10;
        shape.reordering = 0.05;
        shape.seed = 66;
        return kltest::MakeArrivalTrace(shape);
    }();
    return trace;
}

// Calls `put` for each arrival due by a tick and `get` once per tick.
template <typename Put, typename Get>
std::int64_t PlayBenchTrace(const std::vector<kltest::TraceArrival>& trace, Put&& put, Get&& get)
{
    std::size_t next = 0;
    std::int64_t frames = 0;
    const std::int64_t start = trace.empty() ? 0 : trace.front().timeUs;
    for (std::int64_t now = start; next < trace.size(); now += kBenchFrameUs)
    {
        while (next < trace.size() && trace[next].timeUs <= now)
        {
            put(trace[next++].stamp);
            ++frames;
        }
        get(now);
    }
    return frames;
}

void BM_JitterBufferPutGet(benchmark::State& state)
{
    const auto& trace = BenchTrace();
    const auto payload = std::make_shared<BenchPayload>();
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        klmultimedia::JitterBufferB buffer(20.0, klmultimedia::JitterBufferSettings());
        klmultimedia::JitterBufferPacket packet;
        packet.data = payload;
        klmultimedia::JitterBufferPacket out;
        frames += PlayBenchTrace(
            trace,
            [&](std::int32_t stamp)
            {
                packet.stamp = stamp;
                buffer.Put(packet);
            },
            [&](std::int64_t now) { benchmark::DoNotOptimize(buffer.Get(out, now)); });
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_JitterBufferPutGet);

void BM_PlainRingPushPop(benchmark::State& state)
{
    const auto& trace = BenchTrace();
    const auto payload = std::make_shared<BenchPayload>();
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        boost::circular_buffer<klmultimedia::JitterBufferPacket> ring(1000);
        klmultimedia::JitterBufferPacket packet;
        packet.data = payload;
        klmultimedia::JitterBufferPacket out;
        frames += PlayBenchTrace(
            trace,
            [&](std::int32_t stamp)
            {
                packet.stamp = stamp;
                ring.push_back(packet);
            },
            [&](std::int64_t)
            {
                if (!ring.empty())
                {
                    out = ring.front();
                    ring.pop_front();
                }
                benchmark::DoNotOptimize(out);
            });
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_PlainRingPushPop);

}  // namespace
