// Our conversions of ffmpeg's test pattern beside ffmpeg's conversion of the
// same bytes. ffmpeg is told to read the bytes as our routines do: byte 0 of
// RGB as red; the U plane (byte 1 of a packed pair) as the red difference,
// which makes our YV12 the memory layout of ffmpeg's yuv420p and our YUY2
// byte order ffmpeg's yvyu422; a UYVY picture read with YUY2's positions;
// YUV to RGB with the luma taken as it is (full range) and chroma repeated,
// RGB to YUV in studio range with chroma the mean of each 2 × 2 block.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/video/CVideoFrame.h"
#include "tests/media/video/PictureFiles.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using namespace klmultimedia;

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;

enum class Layout
{
    Rgb24,     // 3 bytes a pixel; RGB_32 targets compared by their first three
    Planar,    // Y, U plane, V plane
    Packed422  // the bytes as they are
};

struct FfmpegCase
{
    const char* name;
    const char* made;  // the pattern's pix_fmt
    PixelFormat source;
    PixelFormat target;
    const char* readAs;  // how ffmpeg reads the same bytes
    const char* filter;  // applied before the conversion, or empty
    bool fullRange;
    const char* flags;
    const char* ffmpegOut;
    Layout layout;
    // ffmpeg's planes are Y, Cb, Cr; ours Y, U, V with U the red difference
    // for an RGB source.
    bool referenceChromaSwapped;
    int tolerance;
};

// Tolerances, per sample:
// 0 where nothing is computed (copies, repacking, repeated chroma).
// 2 for YUV to RGB: each of our table entries is truncated towards zero
//   (byte 1 adds two of them), ffmpeg rounds once.
// 2 for RGB to YUV: three table entries, each rounded on its own, and for
//   chroma the block mean truncated (>> 2) before the table; ffmpeg rounds
//   the exact sum once.
// 1 for 4:2:2 to 4:2:0 chroma: our mean of two rows is truncated (>> 1),
//   ffmpeg's rounded.
const FfmpegCase kCases[] = {
    {"RGB_24 to RGB_24", "rgb24", KLC_RGB_24, KLC_RGB_24, "rgb24", "", false, "neighbor", "rgb24",
     Layout::Rgb24, false, 0},
    {"RGB_24 to RGB_32", "rgb24", KLC_RGB_24, KLC_RGB_32, "rgb24", "", false, "neighbor", "rgb24",
     Layout::Rgb24, false, 0},
    {"RGB_32 to RGB_24", "rgb0", KLC_RGB_32, KLC_RGB_24, "rgb0", "", false, "neighbor", "rgb24",
     Layout::Rgb24, false, 0},
    {"RGB_32 to RGB_32", "rgb0", KLC_RGB_32, KLC_RGB_32, "rgb0", "", false, "neighbor", "rgb24",
     Layout::Rgb24, false, 0},
    {"RGB_24 to YV12", "rgb24", KLC_RGB_24, KLC_YV12, "rgb24", "", false, "area+accurate_rnd",
     "yuv420p", Layout::Planar, true, 2},
    {"RGB_32 to YV12", "rgb0", KLC_RGB_32, KLC_YV12, "rgb0", "", false, "area+accurate_rnd",
     "yuv420p", Layout::Planar, true, 2},
    {"YV12 to RGB_24", "yuv420p", KLC_YV12, KLC_RGB_24, "yuv420p", "", true,
     "neighbor+accurate_rnd+full_chroma_int", "rgb24", Layout::Rgb24, false, 2},
    {"YV12 to RGB_32", "yuv420p", KLC_YV12, KLC_RGB_32, "yuv420p", "", true,
     "neighbor+accurate_rnd+full_chroma_int", "rgb24", Layout::Rgb24, false, 2},
    // IYUV's U plane comes first: ffmpeg gets the chroma planes exchanged.
    {"IYUV to RGB_24", "yuv420p", KLC_IYUV, KLC_RGB_24, "yuv420p", "shuffleplanes=0:2:1", true,
     "neighbor+accurate_rnd+full_chroma_int", "rgb24", Layout::Rgb24, false, 2},
    {"YV12 to YUY2", "yuv420p", KLC_YV12, KLC_YUY2, "yuv420p", "", false, "neighbor", "yvyu422",
     Layout::Packed422, false, 0},
    {"YUY2 to RGB_24", "yuyv422", KLC_YUY2, KLC_RGB_24, "yvyu422", "", true,
     "neighbor+accurate_rnd+full_chroma_int", "rgb24", Layout::Rgb24, false, 2},
    {"YUY2 to RGB_32", "yuyv422", KLC_YUY2, KLC_RGB_32, "yvyu422", "", true,
     "neighbor+accurate_rnd+full_chroma_int", "rgb24", Layout::Rgb24, false, 2},
    {"UYVY to RGB_24", "uyvy422", KLC_UYVY, KLC_RGB_24, "yvyu422", "", true,
     "neighbor+accurate_rnd+full_chroma_int", "rgb24", Layout::Rgb24, false, 2},
    {"UYVY to RGB_32", "uyvy422", KLC_UYVY, KLC_RGB_32, "yvyu422", "", true,
     "neighbor+accurate_rnd+full_chroma_int", "rgb24", Layout::Rgb24, false, 2},
    {"YUY2 to YV12", "yuyv422", KLC_YUY2, KLC_YV12, "yuyv422", "", false, "area+accurate_rnd",
     "yuv420p", Layout::Planar, false, 1},
    {"UYVY to YV12", "uyvy422", KLC_UYVY, KLC_YV12, "yuyv422", "", false, "area+accurate_rnd",
     "yuv420p", Layout::Planar, false, 1},
};

bool Ffmpeg(std::vector<std::string> args, std::string& output)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
    const kltest::ProcessResult result = kltest::RunProcess(args, kltest::ErrorOutput::Capture);
    output = result.output;
    return result.exitStatus == 0;
}

std::vector<std::uint8_t> SwapReferenceChroma(std::vector<std::uint8_t> planes)
{
    const std::size_t y = kWidth * kHeight;
    std::swap_ranges(planes.begin() + y, planes.begin() + y * 5 / 4, planes.begin() + y * 5 / 4);
    return planes;
}

TEST(ConversionAgainstFfmpegTest, OurConversionsOfTheTestPatternMatchFfmpegs)
{
    if (!kltest::ToolAvailable("ffmpeg"))
    {
        GTEST_SKIP() << "ffmpeg is needed to make and convert the test pattern";
    }
    const kltest::TempDir dir;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    for (const FfmpegCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::string output;
        const std::string pattern = dir.File(std::string(c.made) + ".raw");
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=1", "-frames:v",
                            "1", "-pix_fmt", c.made, "-f", "rawvideo", pattern},
                           output))
            << output;
        std::vector<std::string> args = {"-f", "rawvideo", "-pix_fmt", c.readAs, "-s", size};
        if (c.fullRange)
        {
            args.insert(args.end(), {"-color_range", "pc"});
        }
        args.insert(args.end(), {"-i", pattern});
        if (*c.filter != '\0')
        {
            args.insert(args.end(), {"-vf", c.filter});
        }
        const std::string referencePath = dir.File("reference.raw");
        args.insert(args.end(), {"-sws_flags", c.flags, "-pix_fmt", c.ffmpegOut, "-f", "rawvideo",
                                 referencePath});
        ASSERT_TRUE(Ffmpeg(args, output)) << output;

        std::vector<std::uint8_t> bytes = kltest::ReadBytes(pattern);
        VideoFormat format;
        format.pixelFormat = c.source;
        format.width = kWidth;
        format.height = kHeight;
        format.bitsPerPixel = kltest::BitsPerPixel(c.source);
        const CVideoFrame source(format, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                 false);
        CVideoFrame target(c.target, 1);
        ASSERT_TRUE(target.ConvertFrom(source));
        ASSERT_EQ(target.GetWidth(), kWidth);
        ASSERT_EQ(target.GetHeight(), kHeight);

        std::vector<std::uint8_t> ours;
        switch (c.layout)
        {
            case Layout::Rgb24:
                ours = kltest::PackedRows(target, c.target == KLC_RGB_32 ? 4 : 3, 3);
                break;
            case Layout::Planar:
                ours = kltest::PlanarRows(target);
                break;
            case Layout::Packed422:
                ours = kltest::PackedRows(target, 2, 2);
                break;
        }
        std::vector<std::uint8_t> reference = kltest::ReadBytes(referencePath);
        if (c.referenceChromaSwapped)
        {
            reference = SwapReferenceChroma(reference);
        }
        ASSERT_EQ(ours.size(), reference.size());
        int worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
        {
            const int difference = std::abs(int{ours[i]} - int{reference[i]});
            if (difference > worst)
            {
                worst = difference;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, c.tolerance) << "at byte " << worstAt << ": ours " << int{ours[worstAt]}
                                      << ", ffmpeg's " << int{reference[worstAt]};
        if (c.target == KLC_RGB_32 && c.source != KLC_RGB_32)
        {
            // The fourth byte: 0 from the expansion, and left as the fresh
            // buffer had it by the YUV routines.
            const std::vector<std::uint8_t> fourth = kltest::PackedRows(target, 4, 4);
            for (std::uint32_t i = 3; i < fourth.size(); i += 4)
            {
                ASSERT_EQ(fourth[i], 0) << i;
            }
        }
    }
}

}  // namespace
