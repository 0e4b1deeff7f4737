/*
 * Renders the camera test pattern, reads the frame counter back out of the pixels and compares the
 * drawing with a second implementation in python. The counter holds the low 16 bits of the frame
 * number and sits in a band at the bottom; coloured bars and a moving square lie above it. The
 * helpers work on tightly packed R, G, B rows, so pictures can pass from rendering through scaling
 * to reading without any padding.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/video/CameraTestPattern.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using klplatform::CameraTestPattern;

struct CameraPatternSize
{
    int width;
    int height;
};

constexpr CameraPatternSize kCameraPatternSizes[] = {{320, 240}, {640, 480}};

std::vector<std::uint8_t> CameraPatternRgb(std::uint64_t frame, const CameraPatternSize& size)
{
    return CameraTestPattern::RenderRgb(frame, size.width, size.height);
}

std::optional<std::uint32_t> ReadCameraPatternCounter(const std::vector<std::uint8_t>& rgb,
                                                      int width, int height)
{
    return CameraTestPattern::ReadCounter(rgb.data(), width, height,
                                          static_cast<std::size_t>(width) * 3);
}

// Nearest-neighbour scaling of an R, G, B picture, as a window shows it.
std::vector<std::uint8_t> ScaledPatternRgb(const std::vector<std::uint8_t>& rgb, int width,
                                           int height, int toWidth, int toHeight)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(toWidth) * toHeight * 3);
    for (int y = 0; y < toHeight; ++y)
    {
        for (int x = 0; x < toWidth; ++x)
        {
            // Multiplying before dividing keeps the index inside the source: at 320 to 500 pixels
            // wide, x = 499 gives 499 * 320 / 500 = 319, the last column.
            const std::size_t from = (static_cast<std::size_t>(y * height / toHeight) * width +
                                      static_cast<std::size_t>(x * width / toWidth)) *
                                     3;
            std::copy_n(&rgb[from], 3, &out[(static_cast<std::size_t>(y) * toWidth + x) * 3]);
        }
    }
    return out;
}

TEST(CameraTestPatternTest, CounterReadsBackAtEverySizeAndScaleAndMovesWithTheFrame)
{
    for (const CameraPatternSize& size : kCameraPatternSizes)
    {
        // The last value is beyond 16 bits and wraps: 65536 + 77 reads back as 77.
        for (const std::uint64_t frame : {0ULL, 1ULL, 2ULL, 1234ULL, 65535ULL, 65536ULL + 77})
        {
            SCOPED_TRACE(std::to_string(size.width) + " frame " + std::to_string(frame));
            const auto rgb = CameraPatternRgb(frame, size);
            ASSERT_EQ(rgb.size(), static_cast<std::size_t>(size.width) * size.height * 3);
            EXPECT_EQ(ReadCameraPatternCounter(rgb, size.width, size.height), frame & 0xFFFF);
            // A video window shows the picture at its own size.
            for (const CameraPatternSize& shown :
                 {CameraPatternSize{160, 120}, CameraPatternSize{500, 281},
                  CameraPatternSize{1280, 960}})
            {
                SCOPED_TRACE(shown.width);
                EXPECT_EQ(ReadCameraPatternCounter(ScaledPatternRgb(rgb, size.width, size.height,
                                                                    shown.width, shown.height),
                                                   shown.width, shown.height),
                          frame & 0xFFFF);
            }
        }
        // The moving square: consecutive frames differ above the counter band.
        const auto first = CameraPatternRgb(10, size);
        const auto second = CameraPatternRgb(11, size);
        // The band is 56 rows high at a width of 320 and grows with it: it starts at row 240 - 56
        // = 184, or at 480 - 112 = 368 for the larger size. Comparing only the bytes before it
        // matters, because the counter cells of frames 10 and 11 differ anyway and would hide a
        // square that stands still.
        const std::size_t bandStart =
            static_cast<std::size_t>(size.height - 56 * size.width / 320) * size.width * 3;
        EXPECT_FALSE(std::equal(first.begin(), first.begin() + bandStart, second.begin()));
        // The same frame number must give the same bytes, as nothing but the arguments may enter
        // the picture.
        EXPECT_EQ(CameraPatternRgb(10, size), first);

        // A label turns the bars and leaves the counter.
        const auto labelled = CameraTestPattern::RenderRgb(10, size.width, size.height, 3);
        EXPECT_NE(labelled, first);
        EXPECT_EQ(ReadCameraPatternCounter(labelled, size.width, size.height), 10U);
        EXPECT_EQ(std::vector<std::uint8_t>(labelled.begin(), labelled.begin() + 3),
                  (std::vector<std::uint8_t>{0, 191, 0}));  // green, the fourth bar, first
        // Labels wrap after the eight bars, so 11 draws the same as 3.
        EXPECT_EQ(CameraTestPattern::RenderRgb(10, size.width, size.height, 11), labelled);
    }
}

TEST(CameraTestPatternTest, DamagedOrForeignPicturesReadAsNoCounter)
{
    const int width = 320;
    const int height = 240;
    auto rgb = CameraPatternRgb(0x5A5A, {width, height});
    // One data cell of the first row flipped: the inverted row disagrees.
    const int cellX = 4 * 16 + 8;
    const int cellY = 184 + 12;
    auto flipped = rgb;
    for (int y = cellY - 6; y < cellY + 6; ++y)
    {
        for (int x = cellX - 4; x < cellX + 4; ++x)
        {
            for (int c = 0; c < 3; ++c)
            {
                auto& value = flipped[(static_cast<std::size_t>(y) * width + x) * 3 + c];
                value = static_cast<std::uint8_t>(255 - value);
            }
        }
    }
    EXPECT_EQ(ReadCameraPatternCounter(flipped, width, height), std::nullopt);
    // In a picture of one colour no row can be the inverse of another, so neither black nor white
    // may read as a counter such as 0 or 65535.
    EXPECT_EQ(ReadCameraPatternCounter(std::vector<std::uint8_t>(rgb.size(), 0), width, height),
              std::nullopt);
    EXPECT_EQ(ReadCameraPatternCounter(std::vector<std::uint8_t>(rgb.size(), 255), width, height),
              std::nullopt);
    EXPECT_EQ(CameraTestPattern::ReadCounter(nullptr, width, height, width * 3), std::nullopt);
    EXPECT_EQ(CameraTestPattern::ReadCounter(rgb.data(), 8, 4, 8 * 3), std::nullopt);
    // Sizes it cannot draw.
    for (const CameraPatternSize size :
         {CameraPatternSize{0, 0}, CameraPatternSize{320, 241}, CameraPatternSize{330, 240},
          CameraPatternSize{-320, -240}, CameraPatternSize{640, 240}})
    {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        EXPECT_TRUE(CameraPatternRgb(1, size).empty());
        // The fill value shows that a refused size is turned down before anything is written; the
        // 16 bytes could not hold a picture.
        std::vector<std::uint8_t> buffer(16, 7);
        EXPECT_FALSE(CameraTestPattern::Render(1, klplatform::kCameraPixelFormatBgra, size.width,
                                               size.height, buffer.data(), 4));
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 7));
    }
}

// The python module of the end-to-end checks draws the same pictures and
// reads the same counters as the C++ pattern; its PSNR is that of the
// textbook formula.
TEST(CameraTestPatternTest, PythonModuleDrawsAndReadsTheSamePattern)
{
    if (!kltest::PythonAvailable() || !kltest::RunPython("import numpy").has_value())
    {
        GTEST_SKIP() << "no python3 with numpy";
    }
    const kltest::TempDir folder;
    // Takes the module's folder, then five arguments for each picture: path, frame, width, height
    // and label. Each picture gives a line with the number of differing bytes, the counter and the
    // PSNR, which is infinite for equal pictures. After the loop, theirs still holds the last
    // picture, which the noise line reuses; int16 keeps 255 + 3 from wrapping before the clip.
    const std::string script = R"(
import sys
import numpy
sys.path.insert(0, sys.argv[1])
import camera_pattern
cases = sys.argv[2:]
for at in range(0, len(cases), 5):
    path, frame, width, height, label = cases[at], *map(int, cases[at + 1:at + 5])
    ours = numpy.fromfile(path, dtype=numpy.uint8).reshape(height, width, 3)
    theirs = camera_pattern.pattern_rgb(frame, width, height, label)
    print(int(numpy.count_nonzero(ours != theirs)), camera_pattern.read_counter(ours),
          camera_pattern.psnr(ours, theirs))
noisy = theirs.astype(numpy.int16) + 3
print(round(camera_pattern.psnr(theirs, numpy.clip(noisy, 0, 255)), 2))
)";
    std::vector<std::string> arguments = {KL_CAMERA_PATTERN_MODULE_DIR};
    std::string expected;
    int index = 0;
    for (const CameraPatternSize& size : kCameraPatternSizes)
    {
        for (const auto& [frame, label] :
             {std::pair<std::uint64_t, int>{3, 0}, {40000, 5}, {9, -3}})
        {
            const std::string path = folder.File("frame" + std::to_string(index++) + ".rgb");
            const auto rgb = CameraTestPattern::RenderRgb(frame, size.width, size.height, label);
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before python opens it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(rgb.data()),
                       static_cast<std::streamsize>(rgb.size()));
            arguments.insert(arguments.end(),
                             {path, std::to_string(frame), std::to_string(size.width),
                              std::to_string(size.height), std::to_string(label)});
            expected += "0 " + std::to_string(frame & 0xFFFF) + " inf\n";
        }
    }
    arguments.insert(arguments.begin(), {kltest::PythonProgram(), "-c", script});
    const auto run = kltest::RunProcess(arguments, kltest::ErrorOutput::Capture);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::string* printed = &run.output;
    // A picture 3 levels off everywhere but where it is already white
    // (clipped): close to 10·log10(255² / 9) = 38.59 dB, a little above.
    const std::string psnrLine = printed->substr(printed->rfind('\n', printed->size() - 2) + 1);
    EXPECT_EQ(printed->substr(0, expected.size()), expected);
    EXPECT_GT(std::stod(psnrLine), 38.59);
    EXPECT_LT(std::stod(psnrLine), 45.0);
}

}  // namespace
