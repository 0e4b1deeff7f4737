// The camera's own-video path at 640 x 480, frame by frame: the stand-in
// camera draws frame N in 'yuvs' (CameraTestPattern, as its stream does for
// each picture), the picture is wrapped as the camera's frame processor wraps
// it (a frame over the capture bytes in the camera format CCamera derives
// from the tag: YUY2, one plane, 16 bits) and cut to the encoder's size, then
// encoded by the Theora encoder the camera makes for that format (it
// converts to YV12 itself). Beside it, in the same benchmark, libtheora alone
// with the codec's settings encodes the same pictures, converted to YV12
// before the timing starts. The two sides alternate which goes first, frame
// by frame, so that neither always meets the caches the other left.
//
// The path is run at the codec level, without CCamera::OnCapturedFrame: the
// camera encodes only while a session with video open and a partner
// watching it are there, and sends each packet to them.
//
// Printed: frames per second of each side, the ratio ours / libtheora, the
// process's CPU time (all threads) and minor page faults per frame pair, and
// the share of our path spent outside libtheora's encoder: the drawing,
// timed within the path, plus the YUY2 -> YV12 conversion, timed on the
// same picture converted once more outside the path.
#include <benchmark/benchmark.h>

#include <theora/theora.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "bench/DirectTheoraEncoder.h"
#include "bench/ProcessCost.h"
#include "media/video/CCamera.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/CVideoCodecTheora.h"
#include "media/video/codecs/IVideoCodec.h"
#include "platform/video/CameraTestPattern.h"

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kRowBytes = kWidth * 2;
// The frame numbers run through one key-frame interval of the codec and
// start again, so that libtheora's side can hold the same pictures ready.
constexpr int kFrames = 64;

using Clock = std::chrono::steady_clock;

// The camera format of a 640 x 480 'yuvs' capture, as the camera derives it.
klmultimedia::VideoFormat CameraFormat()
{
    klmultimedia::VideoFormat format;
    format.width = kWidth;
    format.height = kHeight;
    klmultimedia::CCamera::SetVideoFormat(format, klplatform::kCameraPixelFormatYuvs,
                                          static_cast<std::uint32_t>(kRowBytes * 8 / kWidth));
    format.scaleDivisor = 1;
    return format;
}

// The pictures the camera draws, converted to YV12 as the encoder converts
// them, for libtheora's side.
std::vector<std::unique_ptr<klmultimedia::CVideoFrame>> ConvertedPictures()
{
    const klmultimedia::VideoFormat format = CameraFormat();
    std::vector<std::uint8_t> bytes(kRowBytes * kHeight);
    std::vector<std::unique_ptr<klmultimedia::CVideoFrame>> pictures;
    for (int number = 0; number < kFrames; ++number)
    {
        if (!klplatform::CameraTestPattern::Render(static_cast<std::uint64_t>(number),
                                                   klplatform::kCameraPixelFormatYuvs, kWidth,
                                                   kHeight, bytes.data(), kRowBytes))
        {
            return {};
        }
        klmultimedia::CVideoFrame captured(format, bytes.data(),
                                           static_cast<std::uint32_t>(bytes.size()), false);
        auto converted = std::make_unique<klmultimedia::CVideoFrame>(klmultimedia::KLC_YV12, 1);
        if (!converted->ConvertFrom(captured) || !converted->OwnsPixels())
        {
            return {};
        }
        pictures.push_back(std::move(converted));
    }
    return pictures;
}

double PerSecond(Clock::duration total, std::int64_t frames)
{
    return static_cast<double>(frames) / std::chrono::duration<double>(total).count();
}

// Time: one frame of our path (drawing, wrapping, conversion, encoding).
void BM_CameraPath640x480BesideLibtheora(benchmark::State& state)
{
    const auto converted = ConvertedPictures();
    const klmultimedia::VideoFormat format = CameraFormat();
    std::shared_ptr<klmultimedia::IVideoCodec> encoder;
    std::shared_ptr<klhelper::BCommand> initCommand;
    klmultimedia::IVideoCodec::CreateEncoder(encoder, initCommand,
                                             klmultimedia::IVideoCodec::kCodecTypeTheora, format);
    klbench::DirectTheoraEncoder direct(kWidth, kHeight,
                                        klmultimedia::CVideoCodecTheora::kDefaultQuality);
    if (converted.size() != static_cast<std::size_t>(kFrames) ||
        format.pixelFormat != klmultimedia::KLC_YUY2 || !encoder || !encoder->IsInitialised() ||
        !direct.Ready())
    {
        state.SkipWithError("no camera path or no Theora encoder");
        return;
    }
    // The capture buffer the stream draws into, reused as the stream does.
    std::vector<std::uint8_t> capture(kRowBytes * kHeight);
    klmultimedia::CVideoFrame conversionCheck(klmultimedia::KLC_YV12, 1);

    Clock::duration oursTotal{};
    Clock::duration drawTotal{};
    Clock::duration conversionTotal{};
    Clock::duration theirsTotal{};
    std::int64_t frames = 0;
    std::int64_t ourBytes = 0;
    std::int64_t theirBytes = 0;
    int number = 0;
    bool failed = false;

    const auto ours = [&]
    {
        const Clock::time_point start = Clock::now();
        failed |= !klplatform::CameraTestPattern::Render(static_cast<std::uint64_t>(number),
                                                         klplatform::kCameraPixelFormatYuvs, kWidth,
                                                         kHeight, capture.data(), kRowBytes);
        const Clock::time_point drawn = Clock::now();
        const auto frame = std::make_shared<klmultimedia::CVideoFrame>(
            format, capture.data(), static_cast<std::uint32_t>(capture.size()), false);
        frame->Crop(format.width, format.height);
        const auto packet = encoder->Process(frame);
        const Clock::time_point end = Clock::now();
        if (!packet || packet->GetBufferSize() == 0)
        {
            failed = true;
            return;
        }
        ourBytes += packet->GetBufferSize();
        drawTotal += drawn - start;
        oursTotal += end - start;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    };
    const auto theirs = [&]
    {
        const Clock::time_point start = Clock::now();
        const long length = direct.Encode(*converted[static_cast<std::size_t>(number)]);
        theirsTotal += Clock::now() - start;
        failed |= length <= 0;
        theirBytes += length;
    };

    klbench::ProcessCost cost;
    cost.Start();
    for (auto _ : state)
    {
        if (number % 2 == 0)
        {
            ours();
            theirs();
        }
        else
        {
            theirs();
            ours();
        }
        // The conversion inside the encoder, once more on the same picture,
        // outside both timed sides.
        const Clock::time_point start = Clock::now();
        const klmultimedia::CVideoFrame again(format, capture.data(),
                                              static_cast<std::uint32_t>(capture.size()), false);
        failed |= !conversionCheck.ConvertFrom(again);
        conversionTotal += Clock::now() - start;
        benchmark::DoNotOptimize(conversionCheck.GetBuffer());
        if (failed)
        {
            state.SkipWithError("a frame was not encoded");
            return;
        }
        ++frames;
        number = (number + 1) % kFrames;
    }
    cost.Stop();

    const double oursFps = PerSecond(oursTotal, frames);
    const double theirsFps = PerSecond(theirsTotal, frames);
    state.counters["ours_fps"] = oursFps;
    state.counters["libtheora_fps"] = theirsFps;
    state.counters["ratio"] = oursFps / theirsFps;
    // Both sides and the extra conversion together, per frame.
    state.counters["cpu_ms"] = cost.CpuSeconds() * 1e3 / static_cast<double>(frames);
    state.counters["faults"] =
        static_cast<double>(cost.MinorFaults()) / static_cast<double>(frames);
    state.counters["draw_share"] =
        std::chrono::duration<double>(drawTotal) / std::chrono::duration<double>(oursTotal);
    state.counters["outside_share"] = std::chrono::duration<double>(drawTotal + conversionTotal) /
                                      std::chrono::duration<double>(oursTotal);
    // Packet bytes per frame: the two encoders must agree closely (a side
    // encoding other pictures would show here).
    state.counters["ours_bytes"] = static_cast<double>(ourBytes) / static_cast<double>(frames);
    state.counters["libtheora_bytes"] =
        static_cast<double>(theirBytes) / static_cast<double>(frames);
    state.SetItemsProcessed(frames);
}
// Several key-frame intervals per run.
BENCHMARK(BM_CameraPath640x480BesideLibtheora)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
