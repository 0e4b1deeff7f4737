// The desktop process's encoding of one 1920 x 1080 frame in which every
// pixel changed (the picture the X animator of the frames-and-keys run
// draws: moving bands over a gradient), as the screen-update sender encodes
// it: one update per row of 64-line blocks, JPEG at the sender's quality
// 80. Rows: one encoder made afresh for each update (as every update was
// encoded before the encoders kept their buffers), the kept encoders on the
// calling thread alone, and on 2, 3 and 4 threads (the most the encoder
// takes). The sender's calls run on a thread of their own, as on the
// desktop process's screen thread. Counters per frame: wall
// milliseconds, CPU milliseconds of all threads, minor page faults.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "bench/ProcessCost.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/buffers/ResizableBuffer.h"
#include "codec/recording/ParallelScreenUpdateEncoder.h"
#include "codec/recording/ScreenUpdateEncoding.h"
#include "core/io/SerialWorkQueue.h"

namespace
{

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr std::int32_t kGrid = 64;
constexpr int kQuality = 80;

std::shared_ptr<klshared::CBitmapBuffer> AnimatorFrame(std::uint32_t frame)
{
    auto bitmap =
        std::make_shared<klshared::CBitmapBuffer>(kWidth, kHeight, 32, 0, klshared::Dimensions{},
                                                  klshared::CBitmapBuffer::ColorFormat::Default);
    for (std::int32_t y = 0; y < kHeight; ++y)
    {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap->Row(static_cast<std::uint32_t>(y)));
        const auto blue = static_cast<std::uint32_t>(y * 255 / kHeight);
        for (std::int32_t x = 0; x < kWidth; ++x)
        {
            const std::uint32_t band = (static_cast<std::uint32_t>(x) + 4 * frame) & 0xFF;
            row[x] = (band << 16) | ((band ^ frame) & 0x7F) << 8 | (blue ^ (frame & 1));
        }
    }
    return bitmap;
}

std::vector<CRect> Rows()
{
    std::vector<CRect> rows;
    for (std::int32_t top = 0; top < kHeight; top += kGrid)
    {
        rows.emplace_back(0, top, kWidth, std::min(top + kGrid, kHeight));
    }
    return rows;
}

// Runs `encode` once per iteration over two alternating frames (so that no
// cache of the library's sees the same picture twice in a row).
template <typename Encode>
void MeasureFrames(benchmark::State& state, Encode encode)
{
    const std::shared_ptr<klshared::CBitmapBuffer> frames[] = {AnimatorFrame(1), AnimatorFrame(2)};
    const std::vector<CRect> rows = Rows();
    std::size_t bytes = 0;
    klhelper::SerialWorkQueue screenThread(L"BenchScreenThread");
    auto onScreenThread = [&](const klshared::CBitmapBuffer& frame)
    {
        std::promise<std::vector<klshared::ScreenUpdate>> done;
        std::future<std::vector<klshared::ScreenUpdate>> updates = done.get_future();
        screenThread.Post([&] { done.set_value(encode(frame, rows)); });
        return updates.get();
    };
    // One frame before the clock starts: the kept buffers' first growth.
    onScreenThread(*frames[0]);
    klbench::ProcessCost cost;
    std::uint64_t count = 0;
    double wall = 0;
    cost.Start();
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        const std::vector<klshared::ScreenUpdate> updates = onScreenThread(*frames[count % 2]);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (const klshared::ScreenUpdate& update : updates)
        {
            bytes += update.data->Length();
        }
        ++count;
    }
    cost.Stop();
    const auto frameCount = static_cast<double>(count);
    state.counters["wall ms/frame"] = 1000 * wall / frameCount;
    state.counters["cpu ms/frame"] = 1000 * cost.CpuSeconds() / frameCount;
    state.counters["faults/frame"] = static_cast<double>(cost.MinorFaults()) / frameCount;
    state.counters["KiB/frame"] = static_cast<double>(bytes) / 1024 / frameCount;
}

void BM_ScreenEncoderFullFrameFreshEncoders(benchmark::State& state)
{
    MeasureFrames(state,
                  [](const klshared::CBitmapBuffer& frame, const std::vector<CRect>& rows)
                  {
                      std::vector<klshared::ScreenUpdate> updates;
                      for (const CRect& row : rows)
                      {
                          updates.push_back(klshared::EncodeScreenUpdate(frame, row, kQuality));
                      }
                      return updates;
                  });
}
BENCHMARK(BM_ScreenEncoderFullFrameFreshEncoders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenEncoderFullFrameThreads(benchmark::State& state)
{
    klshared::ParallelScreenUpdateEncoder encoder(static_cast<unsigned>(state.range(0)));
    MeasureFrames(state,
                  [&encoder](const klshared::CBitmapBuffer& frame, const std::vector<CRect>& rows)
                  { return encoder.EncodeAll(frame, rows, kQuality); });
}
BENCHMARK(BM_ScreenEncoderFullFrameThreads)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
