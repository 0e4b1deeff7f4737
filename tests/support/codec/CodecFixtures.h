#pragma once

// Bitmaps, screen commands and reference pictures as the screen codec's
// tests build them; the reference pictures come from the JPEG, VP8 and
// ffmpeg command-line tools, which the tests run on files they make.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/bytes/ValueSerialization.h"
#include "core/system/CRect.h"
#include "core/wire/BCommand.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace kltest
{

inline std::shared_ptr<klshared::CBitmapBuffer> MakeBitmap(std::uint32_t width,
                                                           std::uint32_t height,
                                                           std::uint32_t bitsPerPixel,
                                                           std::uint8_t fill = 0)
{
    auto bitmap = std::make_shared<klshared::CBitmapBuffer>(
        width, height, bitsPerPixel, 0, klshared::Dimensions{},
        klshared::CBitmapBuffer::ColorFormat::Default);
    std::memset(bitmap->GetData(), fill, bitmap->GetSize());
    return bitmap;
}

// Little-endian 32-bit words, as the run-length formats and parameters hold them.
inline Bytes Words(std::initializer_list<std::uint32_t> words)
{
    Bytes bytes;
    for (const std::uint32_t word : words)
    {
        for (int i = 0; i < 4; ++i)
        {
            bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        }
    }
    return bytes;
}

inline void AddBytes(klhelper::BCommand& command, std::uint8_t number, const Bytes& bytes)
{
    command.AddParam(number, ToTuple(bytes));
}

inline void AddByte(klhelper::BCommand& command, std::uint8_t number, std::uint8_t value)
{
    command.AddParam(number, &value, 1);
}

inline void AddUShort(klhelper::BCommand& command, std::uint8_t number, std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                   static_cast<std::uint8_t>(value >> 8)};
    command.AddParam(number, bytes, 2);
}

// The wire form of a rectangle: inclusive right and bottom.
inline void AddWireRect(klhelper::BCommand& command, std::uint8_t number, std::int32_t left,
                        std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    AddBytes(command, number,
             Words({static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                    static_cast<std::uint32_t>(right), static_cast<std::uint32_t>(bottom)}));
}

// A screen update of an encoding over the inclusive rectangle.
inline klhelper::BCommand ScreenUpdate(std::uint8_t encoding, std::int32_t left, std::int32_t top,
                                       std::int32_t right, std::int32_t bottom)
{
    klhelper::BCommand command(2, 4, nullptr);
    AddByte(command, 0, encoding);
    AddWireRect(command, 1, left, top, right, bottom);
    return command;
}

inline std::uint32_t PixelAt(const klshared::CBitmapBuffer& bitmap, std::uint32_t x,
                             std::uint32_t y)
{
    return *bitmap.Pixel32(x, y);
}

// The largest difference of red, green or blue between two 32-bit pixels.
inline int WorstChannelDifference(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                         static_cast<int>((b >> shift) & 0xFF)));
    }
    return worst;
}

// A binary PPM (P6) or PGM (P5) picture.
struct PnmImage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    Bytes pixels;
};

inline std::optional<PnmImage> ReadPnm(const std::string& path)
{
    const Bytes file = ReadFile(path);
    std::size_t at = 0;
    auto token = [&]()
    {
        std::string text;
        while (at < file.size())
        {
            const char c = static_cast<char>(file[at]);
            if (c == '#')
            {
                while (at < file.size() && file[at] != '\n')
                {
                    ++at;
                }
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c)))
            {
                ++at;
                if (!text.empty())
                {
                    return text;
                }
                continue;
            }
            text += c;
            ++at;
        }
        return text;
    };
    const std::string magic = token();
    if (magic != "P6" && magic != "P5")
    {
        return std::nullopt;
    }
    PnmImage image;
    image.channels = magic == "P6" ? 3 : 1;
    image.width = static_cast<std::uint32_t>(std::stoul(token()));
    image.height = static_cast<std::uint32_t>(std::stoul(token()));
    token();  // maximum value, 255
    const std::size_t size = std::size_t{image.width} * image.height * image.channels;
    if (at + size > file.size())
    {
        return std::nullopt;
    }
    image.pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                        file.begin() + static_cast<std::ptrdiff_t>(at + size));
    return image;
}

// The area at (left, top) against the reference: the pixels whose bytes
// `order` (the memory bytes of red, green and blue) or alpha differ, and the
// summed absolute difference of the channels.
struct PictureComparison
{
    std::size_t differences = 0;
    std::uint64_t error = 0;
};

inline PictureComparison ComparePicture(const klshared::CBitmapBuffer& bitmap, std::uint32_t left,
                                        std::uint32_t top, const PnmImage& reference,
                                        const int (&order)[3])
{
    PictureComparison result;
    for (std::uint32_t y = 0; y < reference.height; ++y)
    {
        for (std::uint32_t x = 0; x < reference.width; ++x)
        {
            const std::uint8_t* pixel = bitmap.Row(top + y) + 4 * (left + x);
            const std::uint8_t* expected = &reference.pixels[3 * (y * reference.width + x)];
            bool differs = pixel[3] != 0xFF;
            for (int c = 0; c < 3; ++c)
            {
                const int d = std::abs(int{pixel[order[c]]} - int{expected[c]});
                differs = differs || d != 0;
                result.error += static_cast<std::uint64_t>(d);
            }
            result.differences += differs;
        }
    }
    return result;
}

// Whether an executable of the name is on PATH (the JPEG tools have no
// harmless argument to try them with).
inline bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size())
    {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
        {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The first of the tools that is not installed, empty when all are.
inline std::string MissingTool(std::initializer_list<std::string> tools)
{
    for (const auto& tool : tools)
    {
        if (!OnPath(tool))
        {
            return tool;
        }
    }
    return {};
}

#define KL_REQUIRE_TOOLS(...)                                                              \
    do                                                                                     \
    {                                                                                      \
        const std::string missing = ::kltest::MissingTool({__VA_ARGS__});                  \
        if (!missing.empty())                                                              \
        {                                                                                  \
            GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs the " \
                         << "reference tools of the screen codec's tests)";                \
        }                                                                                  \
    } while (false)

// Runs a shell-free command and fails the test when it does not exit with 0.
inline std::string RunTool(const std::vector<std::string>& argv)
{
    const ProcessResult result = RunProcess(argv, ErrorOutput::Capture);
    EXPECT_EQ(result.exitStatus, 0) << argv.front() << ": " << result.output;
    return result.output;
}

// djpeg's pixels of a JPEG stream (written to `path`).
inline std::optional<PnmImage> DjpegPixels(const std::string& path, const Bytes& jpeg)
{
    WriteFile(path, jpeg);
    RunTool({"djpeg", "-ppm", "-outfile", path + ".ppm", path});
    return ReadPnm(path + ".ppm");
}

// A test picture of ffmpeg's test source, written as PPM.
inline void MakeTestPicture(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=1",
             "-frames:v", "1", path});
}

}  // namespace kltest
