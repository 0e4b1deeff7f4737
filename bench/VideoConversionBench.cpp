// A decoded 640 × 480 picture (YV12, the I420 memory layout) to a 32-bit
// RGB picture: the frame's conversion beside libyuv's matching call alone.
// Our routine takes the luma as it is (full range) and writes the red byte
// first, so the matching call is J420ToABGR (memory order R, G, B, A); the
// two pictures are compared before timing. The two alternate within one
// benchmark, so that both see the same machine, and the benchmark prints
// the ratio itself.
#include <benchmark/benchmark.h>

#include <libyuv.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/video/CVideoFrame.h"

namespace
{

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;

std::vector<std::uint8_t> Picture()
{
    std::vector<std::uint8_t> planes(kWidth * kHeight * 3 / 2);
    for (std::size_t i = 0; i < planes.size(); ++i)
    {
        planes[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    }
    return planes;
}

// The frame writes bottom-up into its own buffer; libyuv writes top-down.
bool SamePictures(const klmultimedia::CVideoFrame& ours, const std::vector<std::uint8_t>& theirs)
{
    for (std::uint32_t y = 0; y < kHeight; ++y)
    {
        const std::uint8_t* row =
            ours.GetBuffer() + static_cast<std::ptrdiff_t>(y) * ours.GetStride();
        for (std::uint32_t x = 0; x < kWidth * 4; ++x)
        {
            // Within 3: our tables truncate, libyuv's coefficients are
            // fixed point of its own (measured: at most 3, in byte 1, in
            // 40 of 921,600 samples). Byte 3 differs: 0 against libyuv's
            // opaque 255.
            if (x % 4 != 3 && std::abs(row[x] - theirs[y * kWidth * 4 + x]) > 3)
            {
                return false;
            }
        }
    }
    return true;
}

// Time: the frame's conversion. Counters: libyuv's and the ratio ours / libyuv.
void BM_Yv12ToRgb32BesideLibyuv(benchmark::State& state)
{
    std::vector<std::uint8_t> planes = Picture();
    klmultimedia::VideoFormat format;
    format.pixelFormat = klmultimedia::KLC_YV12;
    format.width = kWidth;
    format.height = kHeight;
    format.bitsPerPixel = 12;
    const klmultimedia::CVideoFrame source(format, planes.data(),
                                           static_cast<std::uint32_t>(planes.size()), false);
    klmultimedia::CVideoFrame target(klmultimedia::KLC_RGB_32, 1);
    std::vector<std::uint8_t> argb(kWidth * kHeight * 4);
    // KLC_YV12's V plane comes first in memory: it is libyuv's U.
    const auto libyuv = [&]
    {
        libyuv::J420ToABGR(source.GetBuffer(), kWidth, source.GetVPlane(), kWidth / 2,
                           source.GetUPlane(), kWidth / 2, argb.data(), kWidth * 4, kWidth,
                           kHeight);
    };
    if (!target.ConvertFrom(source))
    {
        state.SkipWithError("no conversion");
        return;
    }
    libyuv();
    if (!SamePictures(target, argb))
    {
        state.SkipWithError("the frame's and libyuv's pictures differ");
        return;
    }

    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{};
    Clock::duration libyuvTime{};
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        target.ConvertFrom(source);
        benchmark::DoNotOptimize(target.GetBuffer()[0]);
        const Clock::time_point middle = Clock::now();
        libyuv();
        benchmark::DoNotOptimize(argb[0]);
        const Clock::time_point end = Clock::now();
        oursTime += middle - start;
        libyuvTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double frames = static_cast<double>(state.iterations());
    const auto perFrameUs = [frames](Clock::duration total)
    { return std::chrono::duration<double, std::micro>(total).count() / frames; };
    state.counters["ours_us"] = perFrameUs(oursTime);
    state.counters["libyuv_us"] = perFrameUs(libyuvTime);
    state.counters["ratio"] = perFrameUs(oursTime) / perFrameUs(libyuvTime);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Yv12ToRgb32BesideLibyuv)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
