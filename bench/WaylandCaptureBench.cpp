// A Wayland desktop's frames on their way from the PipeWire buffer to the
// screen-update sender's picture, beside the X display's capture
// (DisplayCaptureBench.cpp) on the same 1920 x 1080 picture: a bare copy of
// a whole buffer, the copy of a frame whose every pixel changed as the
// screen source makes it (rows compared while they are copied, where the
// compositor sends no damage of its own, and copied outright where it does),
// and, on a compositor's session bus (run under
// tests/platform/desktop/wayland/run_under_mutter.py), the cost of an update
// of an idle desktop. Skipped there without a compositor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ipc/desktop/screen/ChangedRows.h"
#include "ipc/desktop/screen/WaylandScreenSource.h"
#include "platform/desktop/wayland/OpenRemoteDesktop.h"

namespace
{

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::size_t kStride = kWidth * 4;

// Two buffers that differ in every pixel, as two frames of a desktop whose
// every pixel changed.
struct Frames
{
    std::vector<std::uint8_t> first = std::vector<std::uint8_t>(kStride * kHeight, 0x20);
    std::vector<std::uint8_t> second = std::vector<std::uint8_t>(kStride * kHeight, 0xDF);
    std::vector<std::uint8_t> picture = std::vector<std::uint8_t>(kStride * kHeight, 0x20);
};

void BM_WaylandCaptureBareCopy(benchmark::State& state)
{
    Frames frames;
    bool odd = false;
    for (auto _ : state)
    {
        const auto& source = (odd = !odd) ? frames.second : frames.first;
        std::memcpy(frames.picture.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WaylandCaptureBareCopy)->Unit(benchmark::kMillisecond);

// arg 0: the compositor's damage (copied outright); 1: none (compared).
void BM_WaylandCaptureChangedFrame(benchmark::State& state)
{
    Frames frames;
    const bool exact = state.range(0) == 0;
    bool odd = false;
    const klplatform::ScreenArea whole{0, 0, static_cast<std::int32_t>(kWidth),
                                       static_cast<std::int32_t>(kHeight)};
    for (auto _ : state)
    {
        const auto& source = (odd = !odd) ? frames.second : frames.first;
        benchmark::DoNotOptimize(klshared::CopyChangedRows(frames.picture.data(), kStride,
                                                           source.data(), kStride, whole, exact));
    }
}
BENCHMARK(BM_WaylandCaptureChangedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// CPU of one update of an idle desktop; "core %" at 30 updates a second.
void BM_WaylandCaptureIdle(benchmark::State& state)
{
    std::unique_ptr<klshared::WaylandScreenSource> source;
    try
    {
        source = std::make_unique<klshared::WaylandScreenSource>(
            klplatform::OpenRemoteDesktop(klplatform::RemoteDesktopSource::Compositor));
    }
    catch (const std::exception&)
    {
        state.SkipWithError("needs a compositor's session bus (run_under_mutter.py)");
        return;
    }
    source->Update(0, 0);
    const std::clock_t started = std::clock();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source->Update(0, 0));
    }
    const double seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    state.counters["core % at 30/s"] =
        100.0 * 30.0 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WaylandCaptureIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
