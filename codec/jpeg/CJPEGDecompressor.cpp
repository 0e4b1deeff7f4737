#include "codec/jpeg/CJPEGDecompressor.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klshared
{
namespace
{

// A progressive stream of more scans than this is refused: every scan is a
// pass over the whole coefficient image, so a stream of many tiny scans
// would cost time out of all proportion to its bytes. The encoders of the
// screen stream write ten.
constexpr int kMaxScans = 500;

// The marker appended to a piece of a progressive stream that ends exactly
// where a scan's data ends: the library needs to see a marker to know that
// the scan is over. 0xFFC4 (a Huffman table) is one it may meet there.
constexpr std::uint8_t kInsertedMarker[2] = {0xFF, 0xC4};

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr common)
{
    auto* manager = reinterpret_cast<ErrorManager*>(common->err);
    (*common->err->format_message)(common, manager->message);
    std::longjmp(manager->jump, 1);
}

void EmitMessage(j_common_ptr common, int level)
{
    if (level > common->err->trace_level)
    {
        return;
    }
    char message[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, message);
    if (level < 0)
    {
        ++common->err->num_warnings;
    }
    klhelper::Log(klhelper::LogFormat(L"JPEG message: %1%") % klhelper::Utf8ToWString(message),
                  klhelper::LogLevelWarning);
}

// The memory source: everything that has arrived is handed over at once; a
// request for more suspends the library until the next piece comes.
struct Source
{
    jpeg_source_mgr pub;
    std::size_t pendingSkip = 0;
};

void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr)
{
    return FALSE;
}
void TermSource(j_decompress_ptr) {}

void SkipInput(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<Source*>(cinfo->src);
    if (count <= 0)
    {
        return;
    }
    const auto wanted = static_cast<std::size_t>(count);
    const std::size_t now =
        wanted < source->pub.bytes_in_buffer ? wanted : source->pub.bytes_in_buffer;
    source->pub.next_input_byte += now;
    source->pub.bytes_in_buffer -= now;
    // The rest is skipped from the data still to come.
    source->pendingSkip += wanted - now;
}

enum class State
{
    Idle,
    Header,    // a progressive image waits for the rest of its header
    Buffered,  // a progressive image waits for more scans
};

}  // namespace

struct CJPEGDecompressor::Impl
{
    jpeg_decompress_struct cinfo{};
    ErrorManager error{};
    Source source{};
    bool colourOrderFlag = false;
    State state = State::Idle;
    bool finishPending = false;
    bool inScan = false;
    int scans = 0;
    CRect rect;
    std::uint32_t bitsPerPixel = 32;
    // The library's output scale 1/scaleDenominator (whole images only).
    std::uint32_t scaleDenominator = 1;
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> rows;
    std::vector<JSAMPROW> rowPointers;

    explicit Impl(bool flag) : colourOrderFlag(flag)
    {
        cinfo.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = ErrorExit;
        error.pub.emit_message = EmitMessage;
        // Creation can fail only for lack of memory; it reports through the
        // error manager like everything else.
        if (setjmp(error.jump) != 0)
        {
            throw std::bad_alloc();
        }
        jpeg_create_decompress(&cinfo);
        source.pub.init_source = InitSource;
        source.pub.fill_input_buffer = FillInput;
        source.pub.skip_input_data = SkipInput;
        source.pub.resync_to_restart = jpeg_resync_to_restart;
        source.pub.term_source = TermSource;
        cinfo.src = &source.pub;
    }

    ~Impl() { jpeg_destroy_decompress(&cinfo); }

    // Runs library calls; a library error aborts the image and becomes a
    // CJpegException. `step` must create no object with a destructor: the
    // error returns here by longjmp.
    template <typename Step>
    void Guarded(Step&& step)
    {
        if (setjmp(error.jump) != 0)
        {
            Abort();
            throw CJpegException(error.message);
        }
        step();
    }

    void Abort()
    {
        jpeg_abort_decompress(&cinfo);
        state = State::Idle;
        finishPending = false;
        inScan = false;
        scans = 0;
        source.pendingSkip = 0;
        source.pub.bytes_in_buffer = 0;
        source.pub.next_input_byte = nullptr;
    }

    // Hands the library what it has not read yet followed by `data`.
    void Feed(const std::uint8_t* data, std::size_t length)
    {
        // The unread bytes move to the front of the input buffer, which keeps
        // its capacity from piece to piece; they may lie in it already.
        const std::size_t unread = source.pub.bytes_in_buffer;
        if (unread > 0 && source.pub.next_input_byte != input.data())
        {
            if (source.pub.next_input_byte >= input.data() &&
                source.pub.next_input_byte < input.data() + input.size())
            {
                std::memmove(input.data(), source.pub.next_input_byte, unread);
                input.resize(unread);
            }
            else
            {
                input.assign(source.pub.next_input_byte, source.pub.next_input_byte + unread);
            }
        }
        else
        {
            input.resize(unread);
        }
        if (data != nullptr && length > 0)
        {
            const std::size_t skip = source.pendingSkip < length ? source.pendingSkip : length;
            source.pendingSkip -= skip;
            input.insert(input.end(), data + skip, data + length);
        }
        source.pub.next_input_byte = input.data();
        source.pub.bytes_in_buffer = input.size();
    }

    // Whether the image fits the target and the target the bitmap.
    bool Fits(const CBitmapBuffer& bitmap) const
    {
        return !rect.IsRectEmpty() && rect.left >= 0 && rect.top >= 0 &&
               bitmap.GetRect().Contains(rect) &&
               CJPEGDecompressor::ScaledSide(cinfo.image_width, scaleDenominator) <=
                   static_cast<std::uint32_t>(rect.Width()) &&
               CJPEGDecompressor::ScaledSide(cinfo.image_height, scaleDenominator) <=
                   static_cast<std::uint32_t>(rect.Height()) &&
               bitmap.GetBitsPerPixel() == bitsPerPixel &&
               (bitsPerPixel == 32 || bitsPerPixel == 16 || bitsPerPixel == 4);
    }

    std::size_t RowBytes() const
    {
        return std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
    }

    // 32-bit targets take the library's output as it is: it writes their
    // byte order and an opaque fourth byte itself.
    bool DirectOutput() const { return bitsPerPixel == 32; }

    J_COLOR_SPACE OutputColourSpace() const
    {
        if (bitsPerPixel == 4)
        {
            return JCS_GRAYSCALE;
        }
        if (DirectOutput())
        {
            return colourOrderFlag ? JCS_EXT_RGBA : JCS_EXT_BGRA;
        }
        return JCS_RGB;
    }

    // Sets the output format and makes room for rows that need converting.
    void PrepareOutput()
    {
        cinfo.out_color_space = OutputColourSpace();
        cinfo.scale_num = 1;
        cinfo.scale_denom = scaleDenominator;
        jpeg_calc_output_dimensions(&cinfo);
        if (!DirectOutput())
        {
            rows.resize(RowBytes() * cinfo.output_height);
        }
    }

    // Reads the rows of the output pass, straight into the bitmap for
    // 32-bit targets and into `rows` for the others; the number read. The
    // library is given every remaining row at once, so that it converts a
    // whole block row per call.
    JDIMENSION ReadRows(CBitmapBuffer& bitmap)
    {
        const std::size_t rowBytes = RowBytes();
        const auto left = static_cast<std::size_t>(rect.left);
        rowPointers.resize(cinfo.output_height);
        for (JDIMENSION y = 0; y < cinfo.output_height; ++y)
        {
            rowPointers[y] = DirectOutput()
                                 ? bitmap.Row(static_cast<std::uint32_t>(rect.top) + y) + left * 4
                                 : rows.data() + std::size_t{y} * rowBytes;
        }
        while (cinfo.output_scanline < cinfo.output_height)
        {
            if (jpeg_read_scanlines(&cinfo, rowPointers.data() + cinfo.output_scanline,
                                    cinfo.output_height - cinfo.output_scanline) == 0)
            {
                break;
            }
        }
        return cinfo.output_scanline;
    }

    void WriteRows(CBitmapBuffer& bitmap, JDIMENSION count, bool layout565) const
    {
        const std::size_t rowBytes = RowBytes();
        const std::size_t width = cinfo.output_width;
        const auto left = static_cast<std::size_t>(rect.left);
        for (JDIMENSION k = 0; k < count && !DirectOutput(); ++k)
        {
            const std::uint8_t* in = rows.data() + std::size_t{k} * rowBytes;
            std::uint8_t* out = bitmap.Row(static_cast<std::uint32_t>(rect.top) + k);
            if (bitsPerPixel == 16)
            {
                auto* pixels = reinterpret_cast<std::uint16_t*>(out) + left;
                for (std::size_t x = 0; x < width; ++x, in += 3)
                {
                    pixels[x] = layout565
                                    ? static_cast<std::uint16_t>((in[0] >> 3) << 11 |
                                                                 (in[1] >> 2) << 5 | in[2] >> 3)
                                    : static_cast<std::uint16_t>((in[0] >> 3) << 10 |
                                                                 (in[1] >> 3) << 5 | in[2] >> 3);
                }
                continue;
            }
            // Grey at 4 bits: two samples a byte, the first in the high half;
            // an odd last sample leaves the low half of its byte alone.
            std::uint8_t* bytes = out + left / 2;
            for (std::size_t x = 0; x < width; x += 2)
            {
                const std::uint8_t high = in[x] & 0xF0;
                bytes[x / 2] = x + 1 < width
                                   ? static_cast<std::uint8_t>(high | in[x + 1] >> 4)
                                   : static_cast<std::uint8_t>(high | (bytes[x / 2] & 0x0F));
            }
        }
    }

    // What one piece of a progressive image came to.
    struct ScanProgress
    {
        bool endOfImage = false;
        bool scanEnded = false;
        // The library took the inserted marker for something else.
        bool stuck = false;
    };

    // Reads on in a progressive image's header. Once it is complete and the
    // image fits, the image is set up for buffered output and true returned;
    // false while the header is incomplete and after refusing the image.
    bool FinishHeader(const CBitmapBuffer& bitmap)
    {
        int result = JPEG_SUSPENDED;
        Guarded([&] { result = jpeg_consume_input(&cinfo); });
        if (result == JPEG_SUSPENDED)
        {
            return false;
        }
        if (!Fits(bitmap))
        {
            klhelper::Log(L"CJPEGDecompressor::ReadMore() image larger than its rectangle",
                          klhelper::LogLevelError);
            Abort();
            return false;
        }
        cinfo.buffered_image = TRUE;
        Guarded(
            [&]
            {
                PrepareOutput();
                jpeg_start_decompress(&cinfo);
            });
        state = State::Buffered;
        inScan = true;
        scans = 1;
        return true;
    }

    // Reads every scan the input holds, up to the end of the image or of
    // the input.
    void ConsumeScans(ScanProgress& progress)
    {
        Guarded(
            [&]
            {
                for (;;)
                {
                    const int result = jpeg_consume_input(&cinfo);
                    if (result == JPEG_REACHED_EOI)
                    {
                        progress.endOfImage = true;
                        break;
                    }
                    if (result == JPEG_REACHED_SOS)
                    {
                        inScan = true;
                        if (++scans > kMaxScans)
                        {
                            std::snprintf(error.message, sizeof error.message, "more than %d scans",
                                          kMaxScans);
                            std::longjmp(error.jump, 1);
                        }
                        continue;
                    }
                    if (result == JPEG_SCAN_COMPLETED)
                    {
                        // Read on even when the piece is used up: the library
                        // may already hold the marker after the scan (the end
                        // of the image), and with nothing more it suspends.
                        inScan = false;
                        progress.scanEnded = true;
                        continue;
                    }
                    if (result == JPEG_SUSPENDED)
                    {
                        break;
                    }
                }
            });
    }

    // The piece ended inside a scan: shows the library the marker that ends
    // it, then forgets the marker again.
    void EndScanAtPieceEnd(ScanProgress& progress)
    {
        Feed(kInsertedMarker, sizeof kInsertedMarker);
        int result = JPEG_SUSPENDED;
        Guarded(
            [&]
            {
                do
                {
                    result = jpeg_consume_input(&cinfo);
                } while (result == JPEG_ROW_COMPLETED);
            });
        if (result == JPEG_SCAN_COMPLETED || result == JPEG_REACHED_EOI)
        {
            inScan = false;
            progress.scanEnded = true;
            progress.endOfImage = result == JPEG_REACHED_EOI;
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"CJPEGDecompressor::ReadMore() consume after "
                                              L"inserted marker: inputState=%1%") %
                              result,
                          klhelper::LogLevelError);
            progress.stuck = true;
        }
        // Forget the inserted marker, read or not, so that the next piece
        // continues the stream where the sender left it.
        if (cinfo.unread_marker == kInsertedMarker[1])
        {
            cinfo.unread_marker = 0;
        }
        else if (source.pub.bytes_in_buffer >= 2)
        {
            source.pub.bytes_in_buffer -= 2;
        }
    }

    // Writes the image as far as its scans have come into the bitmap; at the
    // end of the image the decompression is finished.
    void ShowLatestScans(CBitmapBuffer& bitmap, bool endOfImage)
    {
        Guarded(
            [&]
            {
                if (finishPending && !jpeg_finish_output(&cinfo))
                {
                    return;
                }
                finishPending = false;
                jpeg_start_output(&cinfo, cinfo.input_scan_number);
                const JDIMENSION count = ReadRows(bitmap);
                WriteRows(bitmap, count, false);
                finishPending = !jpeg_finish_output(&cinfo);
                if (endOfImage && !finishPending)
                {
                    jpeg_finish_decompress(&cinfo);
                    state = State::Idle;
                }
            });
    }
};

CJPEGDecompressor::CJPEGDecompressor(bool colourOrderFlag)
    : m_impl(std::make_unique<Impl>(colourOrderFlag))
{
}

CJPEGDecompressor::~CJPEGDecompressor() = default;

bool CJPEGDecompressor::InProgress() const
{
    return m_impl->state != State::Idle;
}

bool CJPEGDecompressor::IsScaleDenominator(std::uint32_t denominator)
{
    return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8;
}

std::uint32_t CJPEGDecompressor::ScaledSide(std::uint32_t side, std::uint32_t denominator)
{
    // The library rounds a scaled side up (jdiv_round_up).
    return static_cast<std::uint32_t>((std::uint64_t{side} + denominator - 1) / denominator);
}

bool CJPEGDecompressor::Read(CBitmapBuffer& bitmap, const CRect& rect, const std::uint8_t* data,
                             std::size_t length, bool layout565, std::uint32_t scaleDenominator)
{
    Impl& impl = *m_impl;
    if (!IsScaleDenominator(scaleDenominator))
    {
        klhelper::Log(L"JPEGDecompressor::Read() refused: no scale of the library",
                      klhelper::LogLevelError);
        return false;
    }
    try
    {
        impl.Abort();
        impl.rect = rect;
        impl.bitsPerPixel = bitmap.GetBitsPerPixel();
        impl.scaleDenominator = scaleDenominator;
        // One whole image: the library reads the caller's bytes, which
        // outlive this call's use of them (it ends with Abort).
        impl.source.pub.next_input_byte = data;
        impl.source.pub.bytes_in_buffer = data != nullptr ? length : 0;
        int header = JPEG_SUSPENDED;
        impl.Guarded([&] { header = jpeg_read_header(&impl.cinfo, TRUE); });
        if (header != JPEG_HEADER_OK || !impl.Fits(bitmap))
        {
            klhelper::Log(
                L"JPEGDecompressor::Read() image refused: incomplete or larger than its "
                L"rectangle",
                klhelper::LogLevelError);
            impl.Abort();
            return false;
        }
        impl.cinfo.progress = nullptr;
        impl.Guarded([&] { impl.PrepareOutput(); });
        if (impl.cinfo.output_width > static_cast<JDIMENSION>(rect.Width()) ||
            impl.cinfo.output_height > static_cast<JDIMENSION>(rect.Height()))
        {
            // Never expected: the library's scaled size is what Fits assumed.
            klhelper::Log(L"JPEGDecompressor::Read() scaled image larger than its rectangle",
                          klhelper::LogLevelError);
            impl.Abort();
            return false;
        }
        bool complete = false;
        impl.Guarded(
            [&]
            {
                if (jpeg_start_decompress(&impl.cinfo))
                {
                    const JDIMENSION count = impl.ReadRows(bitmap);
                    impl.WriteRows(bitmap, count, layout565);
                    complete = count == impl.cinfo.output_height;
                }
            });
        impl.Abort();
        return complete;
    }
    catch (const std::exception& exception)
    {
        klhelper::LogException(L"JPEGDecompressor::Read()", exception);
        return false;
    }
}

bool CJPEGDecompressor::ReadImageSize(const std::uint8_t* data, std::size_t length,
                                      std::uint32_t& width, std::uint32_t& height)
{
    Impl& impl = *m_impl;
    try
    {
        impl.Abort();
        impl.source.pub.next_input_byte = data;
        impl.source.pub.bytes_in_buffer = data != nullptr ? length : 0;
        int header = JPEG_SUSPENDED;
        impl.Guarded([&] { header = jpeg_read_header(&impl.cinfo, TRUE); });
        const bool complete = header == JPEG_HEADER_OK;
        if (complete)
        {
            width = impl.cinfo.image_width;
            height = impl.cinfo.image_height;
        }
        impl.Abort();
        return complete;
    }
    catch (const std::exception& exception)
    {
        klhelper::LogException(L"JPEGDecompressor::ReadImageSize()", exception);
        return false;
    }
}

void CJPEGDecompressor::BeginProgressive(const std::uint8_t* header, std::size_t length,
                                         const CRect& rect, std::uint32_t bitsPerPixel)
{
    Impl& impl = *m_impl;
    impl.Abort();
    impl.rect = rect;
    impl.bitsPerPixel = bitsPerPixel;
    impl.scaleDenominator = 1;
    impl.Feed(header, length);
    impl.state = State::Header;
    impl.Guarded([&] { jpeg_read_header(&impl.cinfo, TRUE); });
}

void CJPEGDecompressor::ReadMore(CBitmapBuffer& bitmap, const std::uint8_t* data,
                                 std::size_t length)
{
    Impl& impl = *m_impl;
    if (impl.state == State::Idle)
    {
        return;
    }
    impl.Feed(data, length);
    if (impl.state == State::Header && !impl.FinishHeader(bitmap))
    {
        return;
    }
    if (!impl.Fits(bitmap))
    {
        // A bitmap that no longer holds the image: the image is given up
        // rather than its pieces kept.
        impl.Abort();
        return;
    }
    Impl::ScanProgress progress;
    impl.ConsumeScans(progress);
    if (!progress.endOfImage && impl.inScan && length > 0)
    {
        impl.EndScanAtPieceEnd(progress);
    }
    if (progress.stuck || (!progress.scanEnded && !progress.endOfImage))
    {
        return;
    }
    impl.ShowLatestScans(bitmap, progress.endOfImage);
}

}  // namespace klshared
