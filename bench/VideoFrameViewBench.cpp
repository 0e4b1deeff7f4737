// A decoded 640 × 480 picture (YV12) through the video frame view: wrapped
// as a frame, converted into its packed 4:2:2 buffer and handed to the
// view's layer, which drops the buffer it held (as it does when pictures
// come faster than the screen refreshes). Beside it, in the same loop, one
// memcpy of the buffer's bytes (614,400): the least any hand-over of a new
// picture costs. The benchmark prints the ratio of the two, by wall time and
// by the CPU time of all threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/ProcessCost.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/frame/KLVideoView.h"
#include "media/video/CVideoFrame.h"
#include "platform/application/loop/MainLoop.h"

namespace
{

constexpr std::uint32_t kFrameViewWidth = 640;
constexpr std::uint32_t kFrameViewHeight = 480;

std::vector<std::uint8_t> FrameViewPicture()
{
    std::vector<std::uint8_t> planes(kFrameViewWidth * kFrameViewHeight * 3 / 2);
    for (std::size_t i = 0; i < planes.size(); ++i)
    {
        planes[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 7));
    }
    return planes;
}

// Time: the frame view's conversion and hand-over. Counters: memcpy's time
// and the ratios (wall and CPU) of the two.
void BM_VideoFrameViewBesideMemcpy(benchmark::State& state)
{
    std::vector<std::uint8_t> planes = FrameViewPicture();
    klmultimedia::VideoFormat format;
    format.pixelFormat = klmultimedia::KLC_YV12;
    format.width = kFrameViewWidth;
    format.height = kFrameViewHeight;
    format.bitsPerPixel = 12;
    format.planeCount = 3;
    const auto source = std::make_shared<klmultimedia::CVideoFrame>(
        format, planes.data(), static_cast<std::uint32_t>(planes.size()), false);
    const auto loop = klplatform::MainLoop::Create();
    const auto view = klgui::KLVideoView::Create({0, 0, 320, 240}, *loop);
    const auto layer = view->GetOpenGLLayer();

    const klgui::VideoPixelBuffer first =
        klgui::KLVideoFrame(source, nullptr).CopyVideoFrameBuffer();
    if (!first)
    {
        state.SkipWithError("no conversion to 4:2:2");
        return;
    }
    const std::size_t bytes = std::size_t{first->GetStride()} * first->GetHeight();
    std::vector<std::uint8_t> copy(bytes);

    using Clock = std::chrono::steady_clock;
    Clock::duration viewTime{};
    Clock::duration memcpyTime{};
    double viewCpu = 0;
    double memcpyCpu = 0;
    klbench::ProcessCost cost;
    for (auto _ : state)
    {
        cost.Start();
        const Clock::time_point start = Clock::now();
        view->NewFrame(klgui::KLVideoFrame(source, nullptr));
        benchmark::DoNotOptimize(layer->CopyNextPixelBuffer()->GetData()[0]);
        const Clock::time_point middle = Clock::now();
        cost.Stop();
        viewCpu += cost.CpuSeconds();
        cost.Start();
        std::memcpy(copy.data(), first->GetData(), bytes);
        benchmark::DoNotOptimize(copy[bytes - 1]);
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        cost.Stop();
        memcpyCpu += cost.CpuSeconds();
        viewTime += middle - start;
        memcpyTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double frames = static_cast<double>(state.iterations());
    const auto perFrameUs = [frames](Clock::duration total)
    { return std::chrono::duration<double, std::micro>(total).count() / frames; };
    state.counters["view_us"] = perFrameUs(viewTime);
    state.counters["memcpy_us"] = perFrameUs(memcpyTime);
    state.counters["ratio"] = perFrameUs(viewTime) / perFrameUs(memcpyTime);
    // getrusage counts in ticks of the scheduler: meaningful over many frames.
    state.counters["cpu_ratio"] = memcpyCpu > 0 ? viewCpu / memcpyCpu : 0;
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_VideoFrameViewBesideMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
