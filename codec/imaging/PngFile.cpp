/*
 * Converts between 32-bit bitmaps in memory and PNG data, using libpng in both directions. Writing
 * first turns the pixels into plain RGB rows, then opens the file and hands the rows to libpng,
 * and reports a failure by log line and optional text. Reading checks the signature and the
 * announced size, then lets libpng parse the header and decode straight into the rows of a new
 * bitmap. Errors inside libpng come back by long jump, so each stretch of reading or writing calls
 * sits in a small helper that sets its own jump point and owns nothing with a destructor.
 */
#include "codec/imaging/PngFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klshared
{
namespace
{

void LogPngProblem(const char* what, const std::string& path)
{
    klhelper::Log(klhelper::LogFormat(L"WriteBitmapAsPng: %1% (%2%)") %
                      klhelper::Utf8ToWString(what) % klhelper::Utf8ToWString(path),
                  klhelper::LogLevelWarning);
}

// "cannot write /a/b/c.png: No such file or directory (in the folder
// /a/b)": what failed, in the system's words.
std::string FileProblem(const std::string& path, int error)
{
    const std::string::size_type slash = path.rfind('/');
    // A bare "c.png" gives the folder ".", and "/c.png" gives "/", where cutting at the slash
    // would leave an empty name.
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    return "cannot write " + path + ": " + std::strerror(error) + " (in the folder " + folder + ")";
}

// libpng reports its errors through a long jump; everything the jump
// skips must be plain data, so the rows are converted before it is set.
bool WriteRows(std::FILE* file, std::uint32_t width, std::uint32_t height,
               std::vector<png_bytep>& rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
    {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Comes back non-zero when a libpng call below fails. Both pointers keep their values after
    // this point, so they are still valid to destroy here.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WriteBitmapAsPng(const CBitmapBuffer& bitmap, const std::string& path, std::string* why)
{
    const auto tell = [why](std::string text)
    {
        if (why)
        {
            *why = std::move(text);
        }
    };
    const std::uint32_t width = bitmap.GetWidth();
    const std::uint32_t height = bitmap.GetHeight();
    if (bitmap.GetBitsPerPixel() != 32 || width == 0 || height == 0)
    {
        LogPngProblem("only non-empty 32-bit bitmaps are written", path);
        tell("the picture is empty");
        return false;
    }
    // All allocation happens before the file is opened: if it throws, an existing file at the path
    // is untouched and no handle is left open.
    std::vector<std::vector<png_byte>> pixels(height,
                                              std::vector<png_byte>(std::size_t{width} * 3));
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        png_byte* out = pixels[y].data();
        for (std::uint32_t x = 0; x < width; ++x)
        {
            // The casts keep the low eight bits: 0xFF112233 is stored as 0x11, 0x22, 0x33, and the
            // alpha byte is dropped.
            const std::uint32_t pixel = *bitmap.Pixel32(x, y);
            *out++ = static_cast<png_byte>(pixel >> 16);
            *out++ = static_cast<png_byte>(pixel >> 8);
            *out++ = static_cast<png_byte>(pixel);
        }
        rows[y] = pixels[y].data();
    }
    // "w" empties an existing file; "e" closes the descriptor on exec, so that a started program
    // does not inherit it.
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (!file)
    {
        const std::string reason = FileProblem(path, errno);
        LogPngProblem(reason.c_str(), path);
        tell(reason);
        return false;
    }
    const bool written = WriteRows(file, width, height, rows);
    // Saved at once, because fclose may overwrite errno.
    const int writeError = errno;
    // Buffered bytes may reach the disk only here, so a full disk can first show as a failed
    // close.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        // The text is built before the file is removed, since remove can change errno too.
        const std::string reason = FileProblem(path, closed ? writeError : errno);
        std::remove(path.c_str());
        LogPngProblem(reason.c_str(), path);
        tell(reason);
        return false;
    }
    return true;
}

namespace
{

// A read cursor over the caller's bytes, which are not copied. `at` never exceeds `length`.
struct PngMemoryInput
{
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    std::size_t at = 0;
};

// libpng expects exactly `count` bytes from this callback; it has no way to return fewer.
void ReadPngInput(png_structp png, png_bytep out, png_size_t count)
{
    auto* input = static_cast<PngMemoryInput*>(png_get_io_ptr(png));
    // Subtracting cannot wrap, as `at` stays within `length`, whereas `at + count` could overflow.
    if (count > input->length - input->at)
    {
        // Does not return: it ends in FailPngRead, which jumps to the helper that is reading.
        png_error(png, "PNG data ends early");
    }
    std::memcpy(out, input->data + input->at, count);
    input->at += count;
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// libpng requires an error handler that never returns. The message is dropped, and the caller sees
// only an empty result.
[[noreturn]] void FailPngRead(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// The rows of the image, read after the header set up the conversion to
// 8-bit blue, green, red, alpha. Plain data only: a libpng error returns
// here by longjmp.
bool ReadPngRows(png_structp png, const std::vector<png_bytep>& rows)
{
    // Set anew here because the jump point of ReadPngHeader died when that function returned.
    if (setjmp(png_jmpbuf(png)))
    {
        return false;
    }
    png_read_image(png, const_cast<png_bytepp>(rows.data()));
    // Reads on to the end chunk, so data cut off after the last row still counts as a failure.
    png_read_end(png, nullptr);
    return true;
}

// Reads the header and sets up the conversion; false (by longjmp too) for
// what is no PNG image.
bool ReadPngHeader(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height)
{
    if (setjmp(png_jmpbuf(png)))
    {
        return false;
    }
    png_read_info(png, info);
    int depth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    // Samples as they are stored: 16-bit ones are scaled to 8 bits (no
    // colour-space conversion), palettes, grey and transparency expand to
    // colour with alpha.
    png_set_scale_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_set_palette_to_rgb(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
    {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    // Covers palette images with transparent entries as well as a single transparent colour.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
    {
        png_set_tRNS_to_alpha(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    {
        png_set_gray_to_rgb(png);
    }
    png_set_bgr(png);
    // Adds the fourth byte only where the image has no alpha of its own: red 0x11, green 0x22,
    // blue 0x33 become the bytes 33 22 11 FF.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Makes the row size reflect the conversions, so it has to follow all of them.
    png_read_update_info(png, info);
    // Rows are decoded directly into the bitmap, so any size other than four bytes a pixel is
    // refused.
    return png_get_rowbytes(png, info) == std::size_t{width} * 4;
}

// The image size in the header chunk that must follow the signature
// (length 13, "IHDR", width and height big-endian); false when it is not
// there. Its checksum is libpng's to check.
bool PeekPngSize(const std::uint8_t* data, std::size_t length, std::uint32_t& width,
                 std::uint32_t& height)
{
    static constexpr std::uint8_t kHeaderChunk[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // 24 bytes are the signature (8), chunk length (4), chunk name (4), width (4) and height (4).
    if (length < 24 || std::memcmp(data + 8, kHeaderChunk, sizeof kHeaderChunk) != 0)
    {
        return false;
    }
    const auto bigEndian = [](const std::uint8_t* bytes)
    {
        // The bytes 00 00 04 00 give 1024.
        return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
               std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
    };
    width = bigEndian(data + 16);
    height = bigEndian(data + 20);
    return true;
}

}  // namespace

std::shared_ptr<CBitmapBuffer> ReadPngBitmap(const std::uint8_t* data, std::size_t length)
{
    // The length is tested first because the signature check reads eight bytes.
    if (data == nullptr || length < 8 || png_sig_cmp(data, 0, 8) != 0)
    {
        return nullptr;
    }
    std::uint32_t announcedWidth = 0;
    std::uint32_t announcedHeight = 0;
    if (!PeekPngSize(data, length, announcedWidth, announcedHeight))
    {
        return nullptr;
    }
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. Exactly 4096 x
    // 4096 is still accepted.
    if (std::uint64_t{announcedWidth} * announcedHeight > kMaxPngPixels)
    {
        klhelper::Log(klhelper::LogFormat(L"ReadPngBitmap: a picture of %1% x %2% pixels is "
                                          L"beyond the limit of %3% pixels, not decoded") %
                          announcedWidth % announcedHeight % kMaxPngPixels,
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &FailPngRead, &IgnorePngWarning);
    if (png == nullptr)
    {
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    // Must outlive every read call, as libpng keeps only its address.
    PngMemoryInput input{data, length, 0};
    png_set_read_fn(png, &input, &ReadPngInput);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::shared_ptr<CBitmapBuffer> bitmap;
    if (ReadPngHeader(png, info, width, height) && width != 0 && height != 0 &&
        std::uint64_t{width} * height <= kMaxPngPixels)
    {
        // An exception from the allocations is caught here so that the libpng structures below are
        // still released.
        try
        {
            bitmap = std::make_shared<CBitmapBuffer>(width, height, 32, 0, Dimensions{},
                                                     CBitmapBuffer::ColorFormat::Default);
            // The row pointers are collected here, outside ReadPngRows, so that a jump there skips
            // no destructor.
            std::vector<png_bytep> rows(height);
            for (png_uint_32 y = 0; y < height; ++y)
            {
                rows[y] = bitmap->Row(y);
            }
            if (!ReadPngRows(png, rows))
            {
                // Drops a partly decoded picture, so the caller gets a whole image or none.
                bitmap.reset();
            }
        }
        catch (const std::exception&)
        {
            bitmap.reset();
        }
    }
    // Reached by success and failure alike once both structures exist.
    png_destroy_read_struct(&png, &info, nullptr);
    return bitmap;
}

}  // namespace klshared
