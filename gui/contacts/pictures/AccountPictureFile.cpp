#include "gui/contacts/pictures/AccountPictureFile.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "codec/bitmap/CBitmapBuffer.h"

namespace klgui
{
namespace
{

constexpr std::uint8_t kJpegStart[] = {0xFF, 0xD8, 0xFF};
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

template <std::size_t N>
bool StartsWith(const std::uint8_t* data, std::size_t length, const std::uint8_t (&prefix)[N])
{
    if (length < N)
    {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i)
    {
        if (data[i] != prefix[i])
        {
            return false;
        }
    }
    return true;
}

bool WithinLimits(std::uint32_t width, std::uint32_t height, std::string& error)
{
    if (width == 0 || height == 0)
    {
        error = "the picture has no pixels";
        return false;
    }
    if (width > kMaxAccountPictureFileSide || height > kMaxAccountPictureFileSide)
    {
        error = "the picture is larger than " + std::to_string(kMaxAccountPictureFileSide) +
                " pixels on a side";
        return false;
    }
    return true;
}

// 32-bit pixels of 0xAARRGGBB words, the layout of klui::Image.
std::shared_ptr<klshared::CBitmapBuffer> NewBitmap(std::uint32_t width, std::uint32_t height)
{
    return std::make_shared<klshared::CBitmapBuffer>(width, height, 32, 0,
                                                     klshared::Dimensions{width, height},
                                                     klshared::CBitmapBuffer::ColorFormat::Default);
}

struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr common)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(common->err)->jump, 1);
}

// Warnings (a truncated stream among them) are counted, not printed.
void JpegOutputMessage(j_common_ptr) {}

// The decoder's part that the library may leave by longjmp: it creates no
// object with a destructor, and the rows it fills belong to the caller.
// 0 decoded, 1 a library error, 2 beyond the limits.
int DecodeJpegRows(jpeg_decompress_struct& cinfo, const std::uint8_t* data, std::size_t length,
                   std::vector<std::uint8_t>& rgb, std::uint32_t& width, std::uint32_t& height)
{
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
        cinfo.image_width > kMaxAccountPictureFileSide ||
        cinfo.image_height > kMaxAccountPictureFileSide)
    {
        width = cinfo.image_width;
        height = cinfo.image_height;
        return 2;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = cinfo.output_width;
    height = cinfo.output_height;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    rgb.resize(rowBytes * height);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = rgb.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return cinfo.err->num_warnings == 0 ? 0 : 1;
}

// The library's calls with the return point of its errors; nothing here
// changes after setjmp, so nothing is clobbered by the jump.
int RunJpegDecoder(jpeg_decompress_struct* cinfo, JpegErrorManager* manager,
                   const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>* rgb,
                   std::uint32_t* width, std::uint32_t* height)
{
    if (setjmp(manager->jump) != 0)
    {
        return 1;
    }
    jpeg_create_decompress(cinfo);
    return DecodeJpegRows(*cinfo, data, length, *rgb, *width, *height);
}

std::optional<klui::Image> DecodeJpeg(const std::uint8_t* data, std::size_t length,
                                      std::string& error)
{
    jpeg_decompress_struct cinfo{};
    JpegErrorManager manager{};
    cinfo.err = jpeg_std_error(&manager.pub);
    manager.pub.error_exit = JpegErrorExit;
    manager.pub.output_message = JpegOutputMessage;
    std::vector<std::uint8_t> rgb;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const int result = RunJpegDecoder(&cinfo, &manager, data, length, &rgb, &width, &height);
    jpeg_destroy_decompress(&cinfo);
    if (result == 2)
    {
        WithinLimits(width, height, error);
        return std::nullopt;
    }
    if (result != 0)
    {
        error = "the JPEG picture is damaged or incomplete";
        return std::nullopt;
    }
    const auto bitmap = NewBitmap(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        auto* out = reinterpret_cast<std::uint32_t*>(bitmap->GetData() +
                                                     std::size_t{bitmap->GetStride()} * y);
        const std::uint8_t* in = rgb.data() + std::size_t{width} * 3 * y;
        for (std::uint32_t x = 0; x < width; ++x, in += 3)
        {
            out[x] = 0xFF000000u | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
        }
    }
    return klui::Image({static_cast<double>(width), static_cast<double>(height)}, bitmap);
}

std::optional<klui::Image> DecodePng(const std::uint8_t* data, std::size_t length,
                                     std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, length))
    {
        error = "the PNG picture is damaged";
        return std::nullopt;
    }
    if (!WithinLimits(image.width, image.height, error))
    {
        png_image_free(&image);
        return std::nullopt;
    }
    // Bytes B, G, R, A: the little-endian words 0xAARRGGBB.
    image.format = PNG_FORMAT_BGRA;
    const auto bitmap = NewBitmap(image.width, image.height);
    if (!png_image_finish_read(&image, nullptr, bitmap->GetData(),
                               static_cast<png_int_32>(bitmap->GetStride()), nullptr))
    {
        png_image_free(&image);
        error = "the PNG picture is damaged or incomplete";
        return std::nullopt;
    }
    return klui::Image({static_cast<double>(image.width), static_cast<double>(image.height)},
                       bitmap);
}

}  // namespace

std::optional<klui::Image> AccountPictureFromFileData(const std::uint8_t* data, std::size_t length,
                                                      std::string& error)
{
    if (data == nullptr || length == 0)
    {
        error = "the file is empty";
        return std::nullopt;
    }
    if (StartsWith(data, length, kJpegStart))
    {
        return DecodeJpeg(data, length, error);
    }
    if (StartsWith(data, length, kPngSignature))
    {
        return DecodePng(data, length, error);
    }
    error = "the file is no JPEG or PNG picture";
    return std::nullopt;
}

std::optional<klui::Image> ReadAccountPictureFile(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
    {
        error = "the file cannot be read";
        return std::nullopt;
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxAccountPictureFileBytes)
    {
        error = size < 0 ? "the file cannot be read" : "the file is larger than 32 MiB";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!bytes.empty() && !file.read(reinterpret_cast<char*>(bytes.data()), size))
    {
        error = "the file cannot be read";
        return std::nullopt;
    }
    return AccountPictureFromFileData(bytes.data(), bytes.size(), error);
}

}  // namespace klgui
