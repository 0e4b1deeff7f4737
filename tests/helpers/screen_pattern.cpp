// Compares a picture of a remote screen (a PNG file, as a supporter's
// remote-screen window writes it) with the desktop stand-in's test pattern.
// The picture's frame counter says which frame it shows (and the key count
// below it how many keys the partner had pressed); every part of the
// screen must match that frame, except the band of the moving block, which
// may already show the next frame (the screen updates of a frame arrive row
// by row, the counter's row last). The gradient strip is the only part that
// goes as JPEG, so only there may a channel differ, by at most the given
// tolerance.
//
// Usage: kl_screen_pattern [--part-of WIDTH HEIGHT] PICTURE.png [TOLERANCE]
//        kl_screen_pattern --render WIDTH HEIGHT FRAME OUT.png
// With --part-of the picture is the top left of a screen of that size (a
// window that shows the screen at one to one but not whole); the counters
// lie in the grid's first rows, so such a part still names its frame.
// Prints "frame=N width=W height=H gradient=G elsewhere=E" (the worst
// channel differences) and exits 0 when the picture matches, 1 when it does
// not, 2 when it cannot be read. --render writes one frame of the pattern.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/PngFile.h"
#include "ipc/desktop/screen/SyntheticScreen.h"

namespace
{

using klshared::CBitmapBuffer;
using klshared::SyntheticScreen;

struct Picture
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 0x00RRGGBB words.
    std::vector<std::uint32_t> pixels;
};

bool ReadPicture(const char* path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
    {
        std::fprintf(stderr, "cannot read %s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
    {
        std::fprintf(stderr, "cannot decode %s: %s\n", path, image.message);
        png_image_free(&image);
        return false;
    }
    for (std::uint32_t& pixel : picture.pixels)
    {
        pixel &= 0x00FFFFFFu;
    }
    return true;
}

int WorstChannel(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int difference =
            std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = std::max(worst, difference);
    }
    return worst;
}

bool Inside(const CRect& rect, std::uint32_t y)
{
    return static_cast<std::int32_t>(y) >= rect.top && static_cast<std::int32_t>(y) < rect.bottom;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--render")
    {
        try
        {
            const SyntheticScreen screen(static_cast<std::uint32_t>(std::atol(argv[2])),
                                         static_cast<std::uint32_t>(std::atol(argv[3])));
            const auto frame = screen.Render(std::strtoull(argv[4], nullptr, 10));
            return klshared::WriteBitmapAsPng(*frame, argv[5]) ? 0 : 2;
        }
        catch (const std::exception& error)
        {
            std::fprintf(stderr, "no pattern of that size: %s\n", error.what());
            return 2;
        }
    }
    long screenWidth = 0;
    long screenHeight = 0;
    if (argc >= 4 && std::string(argv[1]) == "--part-of")
    {
        screenWidth = std::atol(argv[2]);
        screenHeight = std::atol(argv[3]);
        argv += 3;
        argc -= 3;
    }
    if (argc < 2)
    {
        std::fprintf(stderr,
                     "usage: kl_screen_pattern [--part-of WIDTH HEIGHT] PICTURE.png [TOLERANCE]\n");
        return 2;
    }
    const int tolerance = argc > 2 ? std::atoi(argv[2]) : 8;
    Picture picture;
    if (!ReadPicture(argv[1], picture))
    {
        return 2;
    }
    if (screenWidth == 0)
    {
        screenWidth = picture.width;
        screenHeight = picture.height;
    }
    if (screenWidth < picture.width || screenHeight < picture.height)
    {
        std::fprintf(stderr, "a picture of %ux%u is no part of a screen of %ldx%ld\n",
                     picture.width, picture.height, screenWidth, screenHeight);
        return 2;
    }
    try
    {
        const SyntheticScreen screen(static_cast<std::uint32_t>(screenWidth),
                                     static_cast<std::uint32_t>(screenHeight));
        // The part outside the picture is never compared.
        CBitmapBuffer shown(screen.GetWidth(), screen.GetHeight(), 32, 0, klshared::Dimensions{},
                            CBitmapBuffer::ColorFormat::Default);
        for (std::uint32_t y = 0; y < picture.height; ++y)
        {
            std::copy_n(&picture.pixels[static_cast<std::size_t>(y) * picture.width], picture.width,
                        shown.Pixel32(0, y));
        }
        const std::uint32_t frame = screen.ReadCounter(shown);
        // The keys the partner pressed show as a count of their own.
        const std::uint32_t keys = screen.ReadKeys(shown);
        const auto expected = screen.Render(frame, keys);
        const auto next = screen.Render(static_cast<std::uint64_t>(frame) + 1, keys);
        const CRect band = screen.GetBlockBand();
        const CRect strip = screen.GetGradientStrip();
        int gradient = 0;
        int elsewhere = 0;
        int bandThis = 0;
        int bandNext = 0;
        for (std::uint32_t y = 0; y < picture.height; ++y)
        {
            for (std::uint32_t x = 0; x < picture.width; ++x)
            {
                const std::uint32_t pixel = *shown.Pixel32(x, y);
                const int difference = WorstChannel(pixel, *expected->Pixel32(x, y) & 0xFFFFFF);
                if (Inside(band, y))
                {
                    bandThis = std::max(bandThis, difference);
                    bandNext =
                        std::max(bandNext, WorstChannel(pixel, *next->Pixel32(x, y) & 0xFFFFFF));
                }
                else if (Inside(strip, y))
                {
                    gradient = std::max(gradient, difference);
                }
                else
                {
                    elsewhere = std::max(elsewhere, difference);
                }
            }
        }
        elsewhere = std::max(elsewhere, std::min(bandThis, bandNext));
        std::printf("frame=%u width=%u height=%u gradient=%d elsewhere=%d\n", frame, picture.width,
                    picture.height, gradient, elsewhere);
        return gradient <= tolerance && elsewhere == 0 ? 0 : 1;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "not the test pattern's screen: %s\n", error.what());
        return 2;
    }
}
