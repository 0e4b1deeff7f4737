#include "codec/imaging/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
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

bool WriteBitmapAsPng(const CBitmapBuffer& bitmap, const std::string& path)
{
    const std::uint32_t width = bitmap.GetWidth();
    const std::uint32_t height = bitmap.GetHeight();
    if (bitmap.GetBitsPerPixel() != 32 || width == 0 || height == 0)
    {
        LogPngProblem("only non-empty 32-bit bitmaps are written", path);
        return false;
    }
    std::vector<std::vector<png_byte>> pixels(height,
                                              std::vector<png_byte>(std::size_t{width} * 3));
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        png_byte* out = pixels[y].data();
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const std::uint32_t pixel = *bitmap.Pixel32(x, y);
            *out++ = static_cast<png_byte>(pixel >> 16);
            *out++ = static_cast<png_byte>(pixel >> 8);
            *out++ = static_cast<png_byte>(pixel);
        }
        rows[y] = pixels[y].data();
    }
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (!file)
    {
        LogPngProblem("the file cannot be opened", path);
        return false;
    }
    const bool written = WriteRows(file, width, height, rows);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        std::remove(path.c_str());
        LogPngProblem("the file could not be written", path);
        return false;
    }
    return true;
}

}  // namespace klshared
