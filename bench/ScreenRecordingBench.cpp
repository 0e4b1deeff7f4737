// The recording's tile re-encoding on a full 1920 x 1080 screen of 64 x 64
// tiles: every tile listed, through CTileArraySessionRecorder at quality 75
// (photo-like tiles as progressive JPEG) and at quality 100 (as low-colour
// tiles), in frames per second, beside libjpeg writing the same photo-like
// tiles alone as progressive images.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/cache/ScreenCaches.h"
#include "codec/recording/CTileArraySessionRecorder.h"
#include "codec/tiles/CTileEncoder.h"
#include "core/wire/BCommand.h"

namespace
{

constexpr std::uint32_t kScreenWidth = 1920;
constexpr std::uint32_t kScreenHeight = 1080;
constexpr std::uint32_t kTileSize = 64;

// A screen-like picture: flat areas, a few colours of text and a photo in
// the middle third.
std::shared_ptr<klshared::CBitmapBuffer> RecordedScreen()
{
    auto bitmap = std::make_shared<klshared::CBitmapBuffer>(
        kScreenWidth, kScreenHeight, 32, 0, klshared::Dimensions{},
        klshared::CBitmapBuffer::ColorFormat::Default);
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
    {
        for (std::uint32_t x = 0; x < kScreenWidth; ++x)
        {
            std::uint32_t value = 0xFFE8E8E8u;
            if (x >= kScreenWidth / 3 && x < 2 * kScreenWidth / 3)
            {
                value = 0xFF000000u | ((x * 7 + y) & 0xFF) << 16 | ((y * 5 ^ x) & 0xFF) << 8 |
                        ((x * y) >> 6 & 0xFF);
            }
            else if ((x / 4 + y / 6) % 7 == 0 && (y / 40) % 3 == 1)
            {
                value = 0xFF202020u + (x / 200) * 0x00100000u;
            }
            *bitmap->Pixel32(x, y) = value;
        }
    }
    return bitmap;
}

klhelper::BCommand EveryTile(std::uint32_t tiles)
{
    klhelper::BCommand command(2, 4, nullptr);
    const std::uint8_t encoding = 16;
    command.AddParam(0, &encoding, 1);
    const std::uint8_t first[2] = {0, 0};
    command.AddParam(25, first, 2);
    std::vector<std::uint8_t> further((tiles - 2) / 8 + 1, 0xFF);
    command.AddParam(27, further.data(), static_cast<std::int32_t>(further.size()));
    return command;
}

void ReencodeScreen(benchmark::State& state, int quality)
{
    const auto screen = RecordedScreen();
    auto recorder = klshared::CTileArraySessionRecorder::Create(
        kTileSize, kScreenWidth, kScreenHeight, 32, std::make_shared<klshared::JpegHeaderCache>());
    recorder->SetQuality(quality);
    const klhelper::BCommand command = EveryTile(recorder->GetTileCount());
    std::size_t bytes = 0;
    std::size_t commands = 0;
    for (auto _ : state)
    {
        std::vector<klhelper::BCommand> out;
        recorder->ReencodeTiles(command, *screen, out);
        commands = out.size();
        bytes = 0;
        for (const auto& tile : out)
        {
            bytes += tile.GetParam(29).Length() + tile.GetParam(17).Length();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["tiles"] = static_cast<double>(commands);
    state.counters["kB"] = static_cast<double>(bytes) / 1000.0;
}

void BM_RecorderReencodeScreenQuality75(benchmark::State& state)
{
    ReencodeScreen(state, 75);
}
BENCHMARK(BM_RecorderReencodeScreenQuality75)->Unit(benchmark::kMillisecond);

void BM_RecorderReencodeScreenQuality100(benchmark::State& state)
{
    ReencodeScreen(state, 100);
}
BENCHMARK(BM_RecorderReencodeScreenQuality100)->Unit(benchmark::kMillisecond);

// libjpeg alone: the photo tiles of the same screen as progressive images
// at the library quality 79 without chroma subsampling, from RGB rows.
void BM_LibjpegAloneProgressivePhotoTiles(benchmark::State& state)
{
    const auto screen = RecordedScreen();
    std::vector<std::vector<std::uint8_t>> tiles;
    for (std::uint32_t top = 0; top < kScreenHeight; top += kTileSize)
    {
        for (std::uint32_t left = kScreenWidth / 3; left + kTileSize <= 2 * kScreenWidth / 3;
             left += kTileSize)
        {
            std::vector<std::uint8_t> rgb;
            for (std::uint32_t y = top; y < std::min(top + kTileSize, kScreenHeight); ++y)
            {
                for (std::uint32_t x = left; x < left + kTileSize; ++x)
                {
                    const std::uint32_t p = *screen->Pixel32(x, y);
                    rgb.insert(rgb.end(),
                               {static_cast<std::uint8_t>(p >> 16),
                                static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)});
                }
            }
            tiles.push_back(std::move(rgb));
        }
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    for (auto _ : state)
    {
        for (const auto& rgb : tiles)
        {
            unsigned char* out = nullptr;
            unsigned long size = 0;
            jpeg_mem_dest(&cinfo, &out, &size);
            cinfo.image_width = kTileSize;
            cinfo.image_height = static_cast<JDIMENSION>(rgb.size() / (3 * kTileSize));
            cinfo.input_components = 3;
            cinfo.in_color_space = JCS_RGB;
            jpeg_set_defaults(&cinfo);
            jpeg_set_quality(&cinfo, 79, FALSE);
            for (int c = 0; c < 3; ++c)
            {
                cinfo.comp_info[c].h_samp_factor = 1;
                cinfo.comp_info[c].v_samp_factor = 1;
            }
            jpeg_simple_progression(&cinfo);
            jpeg_start_compress(&cinfo, TRUE);
            while (cinfo.next_scanline < cinfo.image_height)
            {
                JSAMPROW row = const_cast<std::uint8_t*>(rgb.data()) +
                               std::size_t{cinfo.next_scanline} * 3 * kTileSize;
                jpeg_write_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_compress(&cinfo);
            benchmark::DoNotOptimize(out[0]);
            std::free(out);
        }
    }
    jpeg_destroy_compress(&cinfo);
    state.SetItemsProcessed(state.iterations());
    state.counters["tiles"] = static_cast<double>(tiles.size());
}
BENCHMARK(BM_LibjpegAloneProgressivePhotoTiles)->Unit(benchmark::kMillisecond);

}  // namespace
