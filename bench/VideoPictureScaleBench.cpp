// A 640 × 480 video picture drawn into a 320 × 240 tile by the tile's video
// layer (cleared, scaled to fit, copied into the drawn bitmap), beside
// libyuv's box-filter ARGBScale of the same picture alone, the least the
// scale costs, and beside the Lanczos resize the layer used before. Two
// pictures take turns, so that every pass has a new one to draw.
#include <benchmark/benchmark.h>

#include <libyuv.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImagePrimitives.h"
#include "gui/mainwindow/controls/KLOpenGLLayer.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace
{

constexpr std::uint32_t kPictureWidth = 640;
constexpr std::uint32_t kPictureHeight = 480;
constexpr std::uint32_t kTileWidth = 320;
constexpr std::uint32_t kTileHeight = 240;

std::shared_ptr<klshared::CBitmapBuffer> ScalePicture(std::uint32_t seed)
{
    auto picture = std::make_shared<klshared::CBitmapBuffer>(
        kPictureWidth, kPictureHeight, 32, 0, klshared::Dimensions{kPictureWidth, kPictureHeight},
        klshared::CBitmapBuffer::ColorFormat::Default);
    for (std::uint32_t y = 0; y < kPictureHeight; ++y)
    {
        for (std::uint32_t x = 0; x < kPictureWidth; ++x)
        {
            *picture->Pixel32(x, y) =
                0xFF000000u | ((x * 7 + seed) & 255) << 16 | ((y * 5) & 255) << 8 | ((x ^ y) & 255);
        }
    }
    return picture;
}

// Time: the layer's draw. Counters: libyuv's box filter alone, the old
// Lanczos resize alone, and the layer's draw against each.
void BM_VideoLayerScaleBesideLibyuvBox(benchmark::State& state)
{
    const auto loop = klplatform::MainLoop::Create();
    const auto window = klplatform::HeadlessWindow::Create("Scale Bench");
    window->SetFrame({0, 0, kTileWidth, kTileHeight});
    const auto layer = klgui::KLOpenGLLayer::Create({0, 0, kTileWidth, kTileHeight}, *loop);
    window->GetContentView()->AddSubview(layer);
    const std::shared_ptr<const klshared::CBitmapBuffer> pictures[2] = {ScalePicture(0),
                                                                        ScalePicture(1)};
    std::vector<std::uint8_t> scaled(std::size_t{kTileWidth} * kTileHeight * 4);
    // Each scales the picture the other read last, so that neither finds
    // its picture warmer in the caches.
    const auto libyuvBox = [&](const klshared::CBitmapBuffer& picture)
    {
        libyuv::ARGBScale(picture.GetData(), static_cast<int>(picture.GetStride()), kPictureWidth,
                          kPictureHeight, scaled.data(), kTileWidth * 4, kTileWidth, kTileHeight,
                          libyuv::kFilterBox);
    };
    const auto lanczos = [&]
    {
        klshared::imaging::ResizeLanczos3(pictures[0]->GetData(), pictures[0]->GetStride(),
                                          kPictureWidth, kPictureHeight, scaled.data(),
                                          kTileWidth * 4, kTileWidth, kTileHeight, 4);
    };
    // Two passes settle the layer's geometry for the picture size.
    layer->SetNextPixelBuffer(pictures[1]);
    layer->Draw();
    layer->Draw();

    using Clock = std::chrono::steady_clock;
    Clock::duration layerTime{};
    Clock::duration libyuvTime{};
    Clock::duration lanczosTime{};
    std::size_t turn = 0;
    for (auto _ : state)
    {
        layer->SetNextPixelBuffer(pictures[turn++ % 2]);
        const Clock::time_point start = Clock::now();
        layer->Draw();
        const Clock::time_point middle = Clock::now();
        libyuvBox(*pictures[turn % 2]);
        benchmark::DoNotOptimize(scaled[0]);
        const Clock::time_point end = Clock::now();
        layerTime += middle - start;
        libyuvTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
        // The old resize on every 16th pass only: it is two orders slower.
        if (turn % 16 == 0)
        {
            const Clock::time_point before = Clock::now();
            lanczos();
            benchmark::DoNotOptimize(scaled[0]);
            lanczosTime += (Clock::now() - before) * 16;
        }
    }
    if (layer->GetDrawnBitmap() == nullptr || layer->GetDrawnBitmap()->GetWidth() != kTileWidth)
    {
        state.SkipWithError("the layer drew nothing");
        return;
    }
    const double frames = static_cast<double>(state.iterations());
    const auto perFrameUs = [frames](Clock::duration total)
    { return std::chrono::duration<double, std::micro>(total).count() / frames; };
    state.counters["libyuv_box_us"] = perFrameUs(libyuvTime);
    state.counters["lanczos_us"] = perFrameUs(lanczosTime);
    state.counters["ratio_libyuv"] = perFrameUs(layerTime) / perFrameUs(libyuvTime);
    state.counters["ratio_lanczos"] = perFrameUs(layerTime) / perFrameUs(lanczosTime);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VideoLayerScaleBesideLibyuvBox)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
