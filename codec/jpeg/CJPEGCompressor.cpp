#include "codec/jpeg/CJPEGCompressor.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImagePrimitives.h"
#include "core/logging/Logging.h"

namespace klshared
{
namespace
{
struct CompressorErrors
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void CompressorErrorExit(j_common_ptr common)
{
    auto* manager = reinterpret_cast<CompressorErrors*>(common->err);
    (*common->err->format_message)(common, manager->message);
    std::longjmp(manager->jump, 1);
}

// The first output block; it doubles while an image needs more and is kept
// for the next image.
constexpr std::size_t kFirstOutputBytes = 64 * 1024;

// The rectangle's samples into `samples`, one row of `rowBytes` each: three
// a pixel for 32 and 16 bits (`swapRedBlue` exchanges the first and third of
// 32-bit pixels), one grey sample for 4 bits. The vector only grows, so
// that images of one size reuse it.
void SampleRows(const CBitmapBuffer& bitmap, const CRect& rect, std::size_t rowBytes,
                bool swapRedBlue, std::vector<std::uint8_t>& samples)
{
    const std::uint32_t depth = bitmap.GetBitsPerPixel();
    const auto width = static_cast<std::size_t>(rect.Width());
    const auto height = static_cast<std::size_t>(rect.Height());
    if (samples.size() < rowBytes * height)
    {
        samples.resize(rowBytes * height);
    }
    const auto left = static_cast<std::size_t>(rect.left);
    for (std::size_t y = 0; y < height; ++y)
    {
        const std::uint8_t* in = bitmap.Row(static_cast<std::uint32_t>(rect.top + y));
        std::uint8_t* row = samples.data() + y * rowBytes;
        if (depth == 16)
        {
            const auto* pixels = reinterpret_cast<const std::uint16_t*>(in) + left;
            for (std::size_t x = 0; x < width; ++x)
            {
                const std::uint16_t p = pixels[x];
                row[3 * x] = static_cast<std::uint8_t>((p >> 7) & 0xF8);
                row[3 * x + 1] = static_cast<std::uint8_t>((p >> 2) & 0xF8);
                row[3 * x + 2] = static_cast<std::uint8_t>((p << 3) & 0xF8);
            }
        }
        else if (depth == 4)
        {
            for (std::size_t x = 0; x < width; ++x)
            {
                const std::uint8_t byte = in[(left + x) / 2];
                row[x] =
                    ((left + x) % 2 == 0) ? (byte & 0xF0) : static_cast<std::uint8_t>(byte << 4);
            }
        }
    }
    if (depth == 32)
    {
        imaging::Copy4To3(bitmap.Row(static_cast<std::uint32_t>(rect.top)) + left * 4,
                          bitmap.GetStride(), samples.data(), rowBytes, width, height, swapRedBlue);
    }
}

// The library writes into one block of the compressor's that outlives the
// image (the library's memory destination allocates afresh for each one).
// The block is malloc'd: it grows inside the library's calls, where a C++
// exception must not pass.
struct OutputBlock
{
    jpeg_destination_mgr pub;
    unsigned char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;
};

void StartOutput(j_compress_ptr cinfo)
{
    auto* block = reinterpret_cast<OutputBlock*>(cinfo->dest);
    block->length = 0;
    block->pub.next_output_byte = block->data;
    block->pub.free_in_buffer = block->capacity;
}

boolean GrowOutput(j_compress_ptr cinfo)
{
    // Called with the whole block full (the library's contract).
    auto* block = reinterpret_cast<OutputBlock*>(cinfo->dest);
    const std::size_t capacity = block->capacity * 2;
    auto* grown = static_cast<unsigned char*>(std::realloc(block->data, capacity));
    if (grown == nullptr)
    {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    block->data = grown;
    block->pub.next_output_byte = grown + block->capacity;
    block->pub.free_in_buffer = capacity - block->capacity;
    block->capacity = capacity;
    return TRUE;
}

void EndOutput(j_compress_ptr cinfo)
{
    auto* block = reinterpret_cast<OutputBlock*>(cinfo->dest);
    block->length = block->capacity - block->pub.free_in_buffer;
}

// The luma sampling of `sampling` (chroma at one sample a block).
void SetSamplingFactors(jpeg_compress_struct& cinfo, CJPEGCompressor::Sampling sampling)
{
    static constexpr int kLuma[][2] = {{2, 2}, {2, 2}, {2, 1}, {1, 1}, {4, 1}};
    const auto mode = static_cast<std::size_t>(sampling);
    cinfo.comp_info[0].h_samp_factor = kLuma[mode][0];
    cinfo.comp_info[0].v_samp_factor = kLuma[mode][1];
    for (int c = 1; c < 3; ++c)
    {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
}
}  // namespace

struct CJPEGCompressor::Impl
{
    Impl(bool flag, Sampling mode) : colourOrderFlag(flag), sampling(mode)
    {
        cinfo.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = CompressorErrorExit;
        jpeg_create_compress(&cinfo);
        output.pub.init_destination = StartOutput;
        output.pub.empty_output_buffer = GrowOutput;
        output.pub.term_destination = EndOutput;
    }

    ~Impl()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(output.data);
    }

    bool colourOrderFlag;
    Sampling sampling;
    CompressorErrors errors{};
    jpeg_compress_struct cinfo{};
    OutputBlock output;
    std::vector<std::uint8_t> samples;
};

CJPEGCompressor::CJPEGCompressor(bool colourOrderFlag, Sampling sampling)
    : m_impl(std::make_unique<Impl>(colourOrderFlag, sampling))
{
}

CJPEGCompressor::~CJPEGCompressor() = default;

int CJPEGCompressor::LibraryQuality(int quality)
{
    return 100 - (7000 - 70 * quality) / 80;
}

void CJPEGCompressor::Write(const CBitmapBuffer& bitmap, const CRect& rect, int quality,
                            std::vector<std::uint8_t>& out)
{
    out.clear();
    const std::uint32_t depth = bitmap.GetBitsPerPixel();
    if (rect.IsRectEmpty() || !bitmap.GetRect().Contains(rect) ||
        (depth != 32 && depth != 16 && depth != 4))
    {
        return;
    }
    const auto width = static_cast<std::size_t>(rect.Width());
    const auto height = static_cast<std::size_t>(rect.Height());
    const int components = depth == 4 ? 1 : 3;
    // Every sample row of the rectangle, prepared before the library runs:
    // nothing with a destructor may be made between setjmp and the end.
    const std::size_t rowBytes = depth == 4 ? width : ((3 * width + 32) / 32) * 32;
    SampleRows(bitmap, rect, rowBytes, !m_impl->colourOrderFlag, m_impl->samples);
    OutputBlock& output = m_impl->output;
    if (output.data == nullptr)
    {
        output.data = static_cast<unsigned char*>(std::malloc(kFirstOutputBytes));
        if (output.data == nullptr)
        {
            klhelper::Log(L"CJPEGCompressor::Write() no memory for the output",
                          klhelper::LogLevelError);
            return;
        }
        output.capacity = kFirstOutputBytes;
    }
    jpeg_compress_struct& cinfo = m_impl->cinfo;
    if (setjmp(m_impl->errors.jump) != 0)
    {
        jpeg_abort_compress(&cinfo);
        klhelper::Log(klhelper::LogFormat(L"CJPEGCompressor::Write() exception: %1%") %
                          m_impl->errors.message,
                      klhelper::LogLevelError);
        out.clear();
        return;
    }
    jpeg_abort_compress(&cinfo);
    cinfo.dest = &output.pub;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, LibraryQuality(quality), FALSE);
    if (components == 3 && m_impl->sampling != Sampling::LibraryDefault)
    {
        SetSamplingFactors(cinfo, m_impl->sampling);
    }
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::uint8_t* samples = m_impl->samples.data();
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = samples + std::size_t{cinfo.next_scanline} * rowBytes;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out.assign(output.data, output.data + output.length);
}

}  // namespace klshared
