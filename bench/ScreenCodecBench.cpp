// The screen decoder on a full 1920 x 1080 screen: one update of progressive
// JPEG tiles (64 x 64, as the tile stream sends them) and one VP8 frame, in
// frames per second through CScreenUpdateDecoder into a 32-bit bitmap, beside
// libjpeg and libvpx decoding the same data alone. The data is made here with
// the libraries' encoders from a synthetic picture.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/jpeg/JpegHeaderWalker.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "codec/video/CVP8VideoDecoder.h"
#include "core/bytes/Crc32c.h"
#include "core/wire/BCommand.h"

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTile = 64;

// A screen-like picture: flat areas, gradients and fine detail.
std::vector<std::uint8_t> Picture()
{
    std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            std::uint8_t* p = &rgb[3 * (std::size_t{static_cast<unsigned>(y)} * kWidth + x)];
            const bool text = (x / 4 + y / 6) % 7 == 0 && (y / 40) % 3 == 1;
            p[0] = text ? 20 : static_cast<std::uint8_t>(x * 255 / kWidth);
            p[1] = text ? 20 : static_cast<std::uint8_t>(y * 255 / kHeight);
            p[2] = text ? 20 : static_cast<std::uint8_t>(((x / 96) ^ (y / 96)) & 1 ? 220 : 90);
        }
    }
    return rgb;
}

std::vector<std::uint8_t> EncodeJpegTile(const std::vector<std::uint8_t>& rgb, int left, int top,
                                         int width, int height)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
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
        JSAMPROW row = const_cast<JSAMPROW>(
            &rgb[3 * ((std::size_t{cinfo.next_scanline} + static_cast<unsigned>(top)) * kWidth +
                      static_cast<unsigned>(left))]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&cinfo);
    return jpeg;
}

struct JpegCorpus
{
    std::vector<std::vector<std::uint8_t>> files;  // whole JPEG per tile
    std::vector<klhelper::BCommand> commands;      // the same as tile commands

    JpegCorpus()
    {
        const auto rgb = Picture();
        const int columns = (kWidth - 1) / kTile + 1;
        const int rows = (kHeight - 1) / kTile + 1;
        for (int r = 0; r < rows; ++r)
        {
            for (int c = 0; c < columns; ++c)
            {
                const int width = std::min(kTile, kWidth - c * kTile);
                const int height = std::min(kTile, kHeight - r * kTile);
                auto jpeg = EncodeJpegTile(rgb, c * kTile, r * kTile, width, height);
                files.push_back(jpeg);
                const std::size_t header = klshared::ClearJpegFrameSize(jpeg.data(), jpeg.size());
                klhelper::BCommand command(2, 4, nullptr);
                const std::uint8_t encoding = 13;
                command.AddParam(0, &encoding, 1);
                const auto index = static_cast<std::uint16_t>(r * columns + c);
                const std::uint8_t tile[2] = {static_cast<std::uint8_t>(index),
                                              static_cast<std::uint8_t>(index >> 8)};
                command.AddParam(25, tile, 2);
                command.AddParam(17, jpeg.data(), static_cast<std::int32_t>(header));
                command.AddParamUInt(18, klhelper::Crc32c(jpeg.data(), header));
                command.AddParam(29, jpeg.data() + header,
                                 static_cast<std::int32_t>(jpeg.size() - header));
                commands.push_back(command);
            }
        }
    }
};

const JpegCorpus& Jpegs()
{
    static const JpegCorpus corpus;
    return corpus;
}

std::shared_ptr<klshared::CBitmapBuffer> Screen()
{
    return std::make_shared<klshared::CBitmapBuffer>(kWidth, kHeight, 32, 0, klshared::Dimensions{},
                                                     klshared::CBitmapBuffer::ColorFormat::Default);
}

void BM_ScreenDecoderJpegTiles(benchmark::State& state)
{
    const auto& corpus = Jpegs();
    auto bitmap = Screen();
    klshared::CScreenUpdateDecoder decoder;
    decoder.SetTileArrayDecoder(klshared::CTileArrayDecoder::Create(
        kTile, kWidth, kHeight, 32, decoder.GetCacheManager().GetJpegHeaderCache(),
        decoder.GetCacheManager().GetTileCache()));
    for (auto _ : state)
    {
        for (const auto& command : corpus.commands)
        {
            decoder.Decode(command, bitmap, {}, false);
        }
        benchmark::DoNotOptimize(bitmap->GetData()[0]);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["tiles"] = static_cast<double>(corpus.commands.size());
}
BENCHMARK(BM_ScreenDecoderJpegTiles)->Unit(benchmark::kMillisecond);

// libjpeg alone doing what the screen decoder asks of it: each tile decoded
// in the bitmap's byte order straight into its place on a 32-bit screen.
void BM_LibjpegAloneJpegTiles(benchmark::State& state)
{
    const auto& corpus = Jpegs();
    const int columns = (kWidth - 1) / kTile + 1;
    std::vector<std::uint8_t> screen(std::size_t{kWidth} * kHeight * 4);
    std::vector<JSAMPROW> rows(kTile);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < corpus.files.size(); ++i)
        {
            const auto& file = corpus.files[i];
            const std::size_t left = i % static_cast<std::size_t>(columns) * kTile;
            const std::size_t top = i / static_cast<std::size_t>(columns) * kTile;
            jpeg_decompress_struct cinfo{};
            jpeg_error_mgr error{};
            cinfo.err = jpeg_std_error(&error);
            jpeg_create_decompress(&cinfo);
            jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
            jpeg_read_header(&cinfo, TRUE);
            cinfo.out_color_space = JCS_EXT_BGRA;
            jpeg_start_decompress(&cinfo);
            for (JDIMENSION y = 0; y < cinfo.output_height; ++y)
            {
                rows[y] = &screen[((top + y) * kWidth + left) * 4];
            }
            while (cinfo.output_scanline < cinfo.output_height)
            {
                jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline,
                                    cinfo.output_height - cinfo.output_scanline);
            }
            jpeg_finish_decompress(&cinfo);
            jpeg_destroy_decompress(&cinfo);
        }
        benchmark::DoNotOptimize(screen[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibjpegAloneJpegTiles)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> Vp8KeyFrame()
{
    const auto rgb = Picture();
    vpx_image_t image;
    vpx_img_alloc(&image, VPX_IMG_FMT_I420, kWidth, kHeight, 16);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            const std::uint8_t* p = &rgb[3 * (std::size_t{static_cast<unsigned>(y)} * kWidth + x)];
            image.planes[0][y * image.stride[0] + x] =
                static_cast<std::uint8_t>(16 + (66 * p[0] + 129 * p[1] + 25 * p[2]) / 256);
            if (x % 2 == 0 && y % 2 == 0)
            {
                image.planes[1][(y / 2) * image.stride[1] + x / 2] =
                    static_cast<std::uint8_t>(128 + (-38 * p[0] - 74 * p[1] + 112 * p[2]) / 256);
                image.planes[2][(y / 2) * image.stride[2] + x / 2] =
                    static_cast<std::uint8_t>(128 + (112 * p[0] - 94 * p[1] - 18 * p[2]) / 256);
            }
        }
    }
    vpx_codec_enc_cfg_t config;
    vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0);
    config.g_w = kWidth;
    config.g_h = kHeight;
    config.rc_target_bitrate = 4000;
    vpx_codec_ctx_t encoder;
    vpx_codec_enc_init(&encoder, vpx_codec_vp8_cx(), &config, 0);
    std::vector<std::uint8_t> frame;
    vpx_codec_encode(&encoder, &image, 0, 1, VPX_EFLAG_FORCE_KF, VPX_DL_GOOD_QUALITY);
    vpx_codec_iter_t iterator = nullptr;
    while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&encoder, &iterator))
    {
        if (packet->kind == VPX_CODEC_CX_FRAME_PKT)
        {
            const auto* bytes = static_cast<const std::uint8_t*>(packet->data.frame.buf);
            frame.assign(bytes, bytes + packet->data.frame.sz);
        }
    }
    vpx_codec_destroy(&encoder);
    vpx_img_free(&image);
    return frame;
}

const std::vector<std::uint8_t>& Vp8Frame()
{
    static const std::vector<std::uint8_t> frame = Vp8KeyFrame();
    return frame;
}

void BM_ScreenDecoderVp8Frame(benchmark::State& state)
{
    const auto& frame = Vp8Frame();
    auto bitmap = Screen();
    klshared::CScreenUpdateDecoder decoder;
    decoder.SetTileArrayDecoder(
        klshared::CTileArrayDecoder::Create(kTile, kWidth, kHeight, 32, nullptr, nullptr));
    klhelper::BCommand status(2, 4, nullptr);
    const std::uint8_t encoding = 19;
    const std::uint8_t one = 1;
    status.AddParam(0, &encoding, 1);
    status.AddParam(20, &one, 1);
    const std::int32_t rect[4] = {0, 0, kWidth - 1, kHeight - 1};
    status.AddParam(1, rect, 16);
    decoder.Decode(status, bitmap, {}, true);
    decoder.Decode(status, bitmap, {}, false);
    klhelper::BCommand data(2, 4, nullptr);
    data.AddParam(0, &encoding, 1);
    data.AddParam(29, frame.data(), static_cast<std::int32_t>(frame.size()));
    for (auto _ : state)
    {
        decoder.Decode(data, bitmap, {}, true);
        benchmark::DoNotOptimize(bitmap->GetData()[0]);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_ScreenDecoderVp8Frame)->Unit(benchmark::kMillisecond);

// libvpx doing the work the screen decoder asks of it: the same worker
// threads and the same post-processing (quality enhancement, and deblocking
// and demacroblocking where the machine is fast enough), so that the
// difference is what the program adds around the library.
void BM_LibvpxAloneVp8Frame(benchmark::State& state)
{
    const auto& frame = Vp8Frame();
    const int threads = klshared::CVP8VideoDecoder::ThreadCount(0);
    vpx_codec_ctx_t decoder;
    vpx_codec_dec_cfg_t config{};
    config.threads = static_cast<unsigned>(threads);
    config.w = kWidth;
    config.h = kHeight;
    vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), &config, VPX_CODEC_USE_POSTPROC);
    vp8_postproc_cfg_t postproc{};
    postproc.post_proc_flag = klshared::CVP8VideoDecoder::PostProcessingFlags(threads);
    postproc.deblocking_level = klshared::CVP8VideoDecoder::kDeblockingLevel;
    vpx_codec_control(&decoder, VP8_SET_POSTPROC, &postproc);
    for (auto _ : state)
    {
        vpx_codec_decode(&decoder, frame.data(), static_cast<unsigned>(frame.size()), nullptr, 0);
        vpx_codec_iter_t iterator = nullptr;
        benchmark::DoNotOptimize(vpx_codec_get_frame(&decoder, &iterator));
    }
    vpx_codec_destroy(&decoder);
    state.SetItemsProcessed(state.iterations());
    state.counters["threads"] = threads;
}
BENCHMARK(BM_LibvpxAloneVp8Frame)->Unit(benchmark::kMillisecond);

}  // namespace
