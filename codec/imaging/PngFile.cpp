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
        const std::string reason = FileProblem(path, errno);
        LogPngProblem(reason.c_str(), path);
        tell(reason);
        return false;
    }
    const bool written = WriteRows(file, width, height, rows);
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        const std::string reason = FileProblem(path, closed ? writeError : errno);
        std::remove(path.c_str());
        LogPngProblem(reason.c_str(), path);
        tell(reason);
        return false;
    }
    return true;
}

std::shared_ptr<CBitmapBuffer> ReadPngBitmap(const std::uint8_t* data, std::size_t length)
{
    if (data == nullptr || length == 0)
    {
        return nullptr;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, length))
    {
        return nullptr;
    }
    // Bytes blue, green, red, alpha: the little-endian 0xAARRGGBB word.
    image.format = PNG_FORMAT_BGRA;
    if (image.width == 0 || image.height == 0 ||
        !CBitmapBuffer::IsWithinScreenLimits(image.width, image.height, 32))
    {
        png_image_free(&image);
        return nullptr;
    }
    std::shared_ptr<CBitmapBuffer> bitmap;
    try
    {
        bitmap = std::make_shared<CBitmapBuffer>(image.width, image.height, 32, 0, Dimensions{},
                                                 CBitmapBuffer::ColorFormat::Default);
    }
    catch (const std::exception&)
    {
        png_image_free(&image);
        return nullptr;
    }
    if (!png_image_finish_read(&image, nullptr, bitmap->GetData(),
                               static_cast<png_int_32>(bitmap->GetStride()), nullptr))
    {
        png_image_free(&image);
        return nullptr;
    }
    return bitmap;
}

}  // namespace klshared
