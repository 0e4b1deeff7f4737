// Camera JPEG pictures (KLC_MJPG) into RGB or YV12 frames.
#include <atomic>
#include <cstring>
#include <vector>

#include "core/errors/CJpegException.h"
#include "core/logging/Logging.h"
#include "media/video/conversions/ConversionRoutines.h"
#include "media/video/conversions/FrameRows.h"
#include "media/video/conversions/JpegDecoderState.h"
#include "media/video/conversions/VideoFrameAccess.h"

namespace klmultimedia
{

namespace
{

// The picture's size against the target's, checked before decompression
// starts so that a picture of the wrong size costs no decoding buffers.
bool SizeMatches(const jpeg_decompress_struct& info, const CVideoFrame& target,
                 const wchar_t* routine)
{
    // Needs a header already read, which fills image_width and image_height. Only an exact match
    // passes, as the converters below write whole picture rows without clipping them to the
    // target.
    if (info.image_width == target.GetWidth() && info.image_height == target.GetHeight())
    {
        return true;
    }
    klhelper::Log(
        klhelper::LogFormat(L"VideoFrame.%1%: Image Size Mitsmatch (%2%x%3% != %4%x%5%)") %
            routine % info.image_width % info.image_height % target.GetWidth() % target.GetHeight(),
        klhelper::LogLevelError);
    return false;
}

// One row of three JPEG components into the target's pixel layout: the
// components in reverse order, a four-byte pixel with 0 as its last byte.
void StoreRgbRow(const JSAMPLE* in, std::uint8_t* out, std::uint32_t width, bool fourBytes)
{
    // The source step is three samples in either case: components 10, 20, 30 become 30, 20, 10,
    // followed by a 0 for four-byte pixels.
    for (std::uint32_t x = 0; x < width; ++x, in += 3)
    {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (fourBytes)
        {
            out[3] = 0;
            out += 4;
        }
        else
        {
            out += 3;
        }
    }
}

// Raw (downsampled) reading needs whole rows of blocks for every component,
// which can be wider and taller than the target's planes: each call reads
// into scratch rows of the padded size, and the rows of the picture are
// copied into the target from there.
struct RawScratch
{
    // To be built after jpeg_read_header, which sets the block counts and sampling factors used
    // here.
    RawScratch(const jpeg_decompress_struct& info, int rowsPerCall)
    {
        for (int c = 0; c < 3; ++c)
        {
            const jpeg_component_info& component = info.comp_info[c];
            // Rounded up to whole blocks: a luma width of 642 takes 81 blocks, so 648 samples.
            widths[c] = component.width_in_blocks * DCTSIZE;
            // With 4:2:0 and 16 rows a call, luma gets 16 * 2 / 2 = 16 rows and chroma 16 * 1 / 2
            // = 8.
            const int rows = rowsPerCall * component.v_samp_factor / info.max_v_samp_factor;
            storage[c].resize(static_cast<std::size_t>(widths[c]) * rows);
            pointers[c].resize(static_cast<std::size_t>(rows));
            for (int r = 0; r < rows; ++r)
            {
                // The row pointers point into storage, and lists into pointers, so neither vector
                // may be resized afterwards, nor the object copied.
                pointers[c][r] = storage[c].data() + static_cast<std::size_t>(r) * widths[c];
            }
            lists[c] = pointers[c].data();
        }
    }

    JDIMENSION widths[3];
    std::vector<JSAMPLE> storage[3];
    std::vector<JSAMPROW> pointers[3];
    JSAMPARRAY lists[3];
};

std::atomic<bool> g_subsamplingLogged{false};

// Accepts luma sampled 2x1 or 2x2 against chroma 1x1, the two cases the copy loop of
// ConvertJpegToYv12 handles; 4:4:4, with luma 1x1, is refused.
bool SubsamplingSupported(const jpeg_decompress_struct& info)
{
    const int h = info.comp_info[0].h_samp_factor;
    const int v = info.comp_info[0].v_samp_factor;
    // The component count is tested first so that the second and third entries are not read for a
    // greyscale picture, which has one component.
    const bool chromaFull = info.num_components == 3 && info.comp_info[1].h_samp_factor == 1 &&
                            info.comp_info[1].v_samp_factor == 1 &&
                            info.comp_info[2].h_samp_factor == 1 &&
                            info.comp_info[2].v_samp_factor == 1;
    if (chromaFull && h == 2 && (v == 1 || v == 2))
    {
        return true;
    }
    if (!g_subsamplingLogged.exchange(true))
    {
        klhelper::Log(klhelper::LogFormat(L"VideoFrame.jpg_2_yv12: MJPG Decoder Unimplemented "
                                          L"Colour Subsampling H %1% V %2%") %
                          h % v,
                      klhelper::LogLevelError);
    }
    return false;
}

}  // namespace

// Decodes line by line into a scratch row that StoreRgbRow repacks. A library error is logged and
// goes no further; rows stored before it stay in the target.
void ConvertJpegToRgb(CVideoFrame& target, const CVideoFrame& source)
{
    if (target.GetFormat().scaleDivisor != 1 || target.GetBuffer() == nullptr)
    {
        return;
    }
    JpegDecoderState& decoder = VideoFrameAccess::JpegDecoder(target);
    jpeg_decompress_struct& info = decoder.Info();
    const bool fourBytes = target.GetPixelFormat() == KLC_RGB_32;
    try
    {
        // A null source buffer needs no test: SetSource gives it size 0, the library is fed an
        // end-of-image marker instead, and jpeg_read_header fails into the catch below.
        decoder.SetSource(source.GetBuffer(), source.GetBufferSize());
        decoder.Guarded([&] { jpeg_read_header(&info, TRUE); });
        if (!SizeMatches(info, target, L"jpg_2_rgb"))
        {
            // The header has been read, so the decompressor must be reset before it can take
            // another picture.
            decoder.Abort();
            return;
        }
        // Created outside the guarded step: a library error leaves the step by longjmp, which
        // would skip the vector's destructor. Guarded then throws an ordinary exception, which
        // frees it.
        std::vector<JSAMPLE> row(static_cast<std::size_t>(target.GetWidth()) * 4);
        JSAMPROW rowPointer = row.data();
        const std::uint32_t width = target.GetWidth();
        decoder.Guarded(
            [&]
            {
                // Set between header and start: jpeg_read_header fills in defaults that would
                // overwrite an earlier choice, and jpeg_start_decompress acts on it.
                info.out_color_space = JCS_RGB;
                info.dct_method = JDCT_IFAST;
                jpeg_start_decompress(&info);
                while (info.output_scanline < info.output_height)
                {
                    // Taken before the read, which advances output_scanline; afterwards each row
                    // would land one line too far and the last one outside the picture.
                    const JDIMENSION y = info.output_scanline;
                    jpeg_read_scanlines(&info, &rowPointer, 1);
                    StoreRgbRow(rowPointer, Row(target, y), width, fourBytes);
                }
                jpeg_finish_decompress(&info);
            });
    }
    catch (const klshared::CJpegException& exception)
    {
        klhelper::LogException(L"CVideoFrame::Jpg2Rgb()", exception);
    }
}

// Copies the decoded planes without upsampling or colour conversion, and thins chroma to half
// height where the picture has it at full height. Errors end as in ConvertJpegToRgb.
void ConvertJpegToYv12(CVideoFrame& target, const CVideoFrame& source)
{
    if (target.GetFormat().scaleDivisor != 1 || !HasPlanes(target))
    {
        return;
    }
    JpegDecoderState& decoder = VideoFrameAccess::JpegDecoder(target);
    jpeg_decompress_struct& info = decoder.Info();
    try
    {
        decoder.SetSource(source.GetBuffer(), source.GetBufferSize());
        decoder.Guarded([&] { jpeg_read_header(&info, TRUE); });
        if (!SizeMatches(info, target, L"jpg_2_yv12") || !SubsamplingSupported(info))
        {
            decoder.Abort();
            return;
        }
        // 4:2:2 (V 1) reads 8 rows a call with a chroma row per picture
        // row: of each two chroma rows the second is kept. 4:2:0 (V 2)
        // reads 16 rows a call with one chroma row per two picture rows.
        const bool halfHeightChroma = info.comp_info[0].v_samp_factor == 2;
        const int rowsPerCall = halfHeightChroma ? 2 * DCTSIZE : DCTSIZE;
        // Outside the guarded step for the same reason as the row buffer in ConvertJpegToRgb.
        RawScratch scratch(info, rowsPerCall);
        const std::uint32_t width = target.GetWidth();
        const std::uint32_t height = target.GetHeight();
        // Odd sizes round down: a width of 641 copies 320 chroma samples a row.
        const std::uint32_t chromaWidth = width / 2;
        const std::uint32_t chromaRows = height / 2;
        decoder.Guarded(
            [&]
            {
                info.raw_data_out = TRUE;
                info.dct_method = JDCT_IFAST;
                jpeg_start_decompress(&info);
                // The last call can reach past the picture: a height of 1080 at 16 rows a call
                // ends with top 1072, where 8 luma and 4 chroma rows are copied and the rest is
                // padding. The loop must reach the full height, because jpeg_finish_decompress
                // raises an error when rows are left unread.
                for (std::uint32_t top = 0; top < height;
                     top += static_cast<std::uint32_t>(rowsPerCall))
                {
                    jpeg_read_raw_data(&info, scratch.lists, static_cast<JDIMENSION>(rowsPerCall));
                    for (std::uint32_t r = 0;
                         r < static_cast<std::uint32_t>(rowsPerCall) && top + r < height; ++r)
                    {
                        std::memcpy(Row(target, top + r), scratch.pointers[0][r], width);
                    }
                    const std::uint32_t chromaTop = top / 2;
                    const std::uint32_t chromaCount = static_cast<std::uint32_t>(rowsPerCall) / 2;
                    for (std::uint32_t k = 0; k < chromaCount && chromaTop + k < chromaRows; ++k)
                    {
                        // For 4:2:2, k from 0 to 3 picks scratch rows 1, 3, 5 and 7: with top 8,
                        // target chroma row 4 comes from picture row 9. For 4:2:0, rows 0 to 7 are
                        // taken in turn.
                        const std::uint32_t from = halfHeightChroma ? k : 2 * k + 1;
                        std::memcpy(URow(target, chromaTop + k), scratch.pointers[1][from],
                                    chromaWidth);
                        std::memcpy(VRow(target, chromaTop + k), scratch.pointers[2][from],
                                    chromaWidth);
                    }
                }
                jpeg_finish_decompress(&info);
            });
    }
    catch (const klshared::CJpegException& exception)
    {
        klhelper::LogException(L"CVideoFrame::Jpg2Yv12()", exception);
    }
}

}  // namespace klmultimedia
