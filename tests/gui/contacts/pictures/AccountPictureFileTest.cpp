// The picture file a user chooses: JPEG and PNG files that ffmpeg wrote are
// read with their size, colours, transparency and row order; damaged,
// foreign and oversized files are refused with a reason.
#include "gui/contacts/pictures/AccountPictureFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace klaccountpicturefiletest
{

// Writes one frame of the filter graph to `path` with ffmpeg.
bool Ffmpeg(const std::string& graph, const std::string& path)
{
    // The colour and test sources never end by themselves, so one frame is asked for. The -y
    // overwrites an existing file without asking, and only exit status 0 counts as success.
    return kltest::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph,
                               "-frames:v", "1", path})
               .exitStatus == 0;
}

// Pixels are 0xAARRGGBB, so shift 24 gives alpha, 16 red, 8 green and 0 blue: for 0x803366CC,
// shift 16 gives 0x33.
int Channel(std::uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// Within `tolerance` on each of the four channels.
::testing::AssertionResult Near(std::uint32_t pixel, std::uint32_t expected, int tolerance)
{
    for (const int shift : {0, 8, 16, 24})
    {
        // The tolerance itself still passes: with 12, a red of 0xF3 matches 0xFF and 0xF2 does
        // not.
        if (std::abs(Channel(pixel, shift) - Channel(expected, shift)) > tolerance)
        {
            return ::testing::AssertionFailure()
                   << std::hex << "pixel 0x" << pixel << ", expected 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

class AccountPictureFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests may take ffmpeg for
        // granted.
        if (!kltest::ToolAvailable("ffmpeg"))
        {
            GTEST_SKIP() << "no ffmpeg";
        }
    }
    kltest::TempDir m_dir;
};

TEST_F(AccountPictureFileTest, FfmpegsPicturesAreReadWithTheirSizeColoursAndRowOrder)
{
    // Red above blue, 40 x 60 (drawn in RGB: exact in a PNG); and a
    // half-transparent blue-grey.
    const std::string stacked =
        "color=c=red:s=40x30[a];color=c=blue:s=40x30[b];[a][b]vstack,format=rgb24";
    // The top and bottom colours differ in the stacked pictures, so rows read upside down would
    // fail. In the last case half of 255 is 127.5, and a tolerance of 1 accepts either rounding.
    // Its colour is expected as 3366CC and not halved, so PixelAt must give colours that are not
    // multiplied by alpha.
    const struct
    {
        const char* file;
        std::string graph;
        double width;
        double height;
        std::uint32_t top;
        std::uint32_t bottom;
        // JPEG is lossy.
        int tolerance;
    } cases[] = {
        {"stacked.png", stacked, 40, 60, 0xFFFF0000u, 0xFF0000FFu, 0},
        {"stacked.jpg", stacked, 40, 60, 0xFFFF0000u, 0xFF0000FFu, 12},
        {"alpha.png", "color=c=0x3366CC@0.5:s=130x120,format=rgba", 130, 120, 0x803366CCu,
         0x803366CCu, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = m_dir.File(c.file);
        ASSERT_TRUE(Ffmpeg(c.graph, path));
        std::string error;
        const auto picture = klgui::ReadAccountPictureFile(path, error);
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(picture->GetSize().width, c.width);
        EXPECT_EQ(picture->GetSize().height, c.height);
        // The size in points and the size in pixels agree, so a picture from a file has one pixel
        // to a point.
        EXPECT_EQ(picture->PixelWidth(), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(picture->PixelHeight(), static_cast<std::uint32_t>(c.height));
        const auto last = static_cast<std::uint32_t>(c.height) - 1;
        // Tests the first, an inner and the last column, two rows away from the top and bottom
        // edges: for 40 x 60 that is columns 0, 17 and 39 in rows 2 and 57.
        for (const std::uint32_t x : {0u, 17u, static_cast<std::uint32_t>(c.width) - 1})
        {
            EXPECT_TRUE(Near(picture->PixelAt(x, 2), c.top, c.tolerance)) << "column " << x;
            EXPECT_TRUE(Near(picture->PixelAt(x, last - 2), c.bottom, c.tolerance))
                << "column " << x;
        }
    }
}

TEST_F(AccountPictureFileTest, DamagedForeignAndOversizedFilesAreRefusedWithAReason)
{
    ASSERT_TRUE(Ffmpeg("testsrc=s=64x48", m_dir.File("whole.jpg")));
    ASSERT_TRUE(Ffmpeg("testsrc=s=64x48", m_dir.File("whole.png")));
    // Too wide but only two rows high, so the file stays small and the side length is what gets it
    // refused.
    ASSERT_TRUE(Ffmpeg("color=c=red:s=9000x2", m_dir.File("wide.png")));
    const std::string jpeg = kltest::ReadText(m_dir.File("whole.jpg"));
    const std::string png = kltest::ReadText(m_dir.File("whole.png"));
    // The cut files keep their first bytes and are therefore recognised as JPEG or PNG; they must
    // fail later, with the reason for damage and not the one for a foreign file. The twelve bytes
    // of signature.png are the PNG signature and the length field of the first chunk.
    const struct
    {
        const char* file;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty.jpg", "", "the file is empty"},
        {"text.png", "just some text\n", "the file is no JPEG or PNG picture"},
        {"half.jpg", jpeg.substr(0, jpeg.size() / 2),
         "the picture is damaged, incomplete or too large"},
        {"header.jpg", jpeg.substr(0, 40), "the picture is damaged, incomplete or too large"},
        {"half.png", png.substr(0, png.size() / 2),
         "the picture is damaged, incomplete or too large"},
        {"signature.png", png.substr(0, 12), "the picture is damaged, incomplete or too large"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = m_dir.File(c.file);
        // The temporary stream closes at the end of the statement, so the reader finds the bytes
        // written.
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::string error;
        EXPECT_FALSE(klgui::ReadAccountPictureFile(path, error));
        EXPECT_EQ(error, c.reason);
    }
    std::string error;
    EXPECT_FALSE(klgui::ReadAccountPictureFile(m_dir.File("wide.png"), error));
    EXPECT_EQ(error, "the picture is larger than 8192 pixels on a side");
    // A file beyond the limit is not read at all.
    std::ofstream(m_dir.File("huge.png"), std::ios::binary) << png;
    // Grows the file to one byte over the limit. Its start is still a valid PNG, so only the size
    // can be the reason for the refusal.
    std::filesystem::resize_file(m_dir.File("huge.png"), klgui::kMaxAccountPictureFileBytes + 1);
    EXPECT_FALSE(klgui::ReadAccountPictureFile(m_dir.File("huge.png"), error));
    EXPECT_EQ(error, "the file is larger than 32 MiB");
    // The error string still holds the previous reason, so this also shows that a refusal replaces
    // old text.
    EXPECT_FALSE(klgui::ReadAccountPictureFile(m_dir.File("missing.png"), error));
    EXPECT_EQ(error, "the file cannot be read");
}

}  // namespace klaccountpicturefiletest
