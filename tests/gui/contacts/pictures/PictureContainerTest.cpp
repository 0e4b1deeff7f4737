/*
 * Checks how picture bytes become a picture container: which bytes give one, at what pixel size
 * its image is kept, and how long the image and the bytes live. The inputs are written by python
 * and ffmpeg, so the decoding is measured against encoders independent of the code under test.
 * Most checks hand bytes and an edge length straight to CreatePictureContainer; the last two tests
 * go through the cache of PictureCacheFixture, for derived pictures and for an account folder read
 * at sign-in. Each test makes its own files and skips when python3 is missing.
 */
#include "gui/contacts/pictures/PictureContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/utilities/FileCategories.h"
#include "tests/gui/contacts/pictures/PictureCacheFixture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace klgui
{
namespace
{

// An empty string still gives a non-null pointer, to an empty tuple, so "empty bytes" and "no
// bytes" are two different inputs below.
std::shared_ptr<klhelper::ByteArrayTuple> ContainerBytes(const std::string& bytes)
{
    return std::make_shared<klhelper::ByteArrayTuple>(kltest::TupleOf(bytes));
}

// The pixel 0xAARRGGBB that python wrote everywhere.
constexpr std::uint32_t kPythonPngPixel = 0x80336699;

TEST(PictureContainerTest, PythonWrittenPngAtItsOwnSizeAndOnAnEdgeLength)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 writes the pictures of the test";
    }
    const auto files = kltest::WritePythonPngFiles(20, 12);
    ASSERT_TRUE(files.has_value());
    // Pixels beyond the edge length are not kept; a smaller picture is
    // drawn on the edge length from its own.
    const struct
    {
        // Zero means the picture's own size. Otherwise the image measures the edge length in
        // points both ways, while each pixel side is the smaller of the picture's and the edge
        // length: for 20 x 12 on 16 that is 16 x 12 pixels shown on 16 x 16 points.
        std::uint32_t edgeLength;
        klui::ImageSize points;
        std::uint32_t pixelWidth;
        std::uint32_t pixelHeight;
    } cases[] = {
        {0, {20, 12}, 20, 12}, {48, {48, 48}, 20, 12}, {16, {16, 16}, 16, 12}, {8, {8, 8}, 8, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.edgeLength);
        const auto data = ContainerBytes(files->picture);
        const auto container = CreatePictureContainer(data, c.edgeLength);
        ASSERT_NE(container, nullptr);
        const klui::Image image = container->GetImage();
        EXPECT_EQ(image.GetSize(), c.points);
        EXPECT_EQ(image.PixelWidth(), c.pixelWidth);
        EXPECT_EQ(image.PixelHeight(), c.pixelHeight);
        EXPECT_EQ(image.PixelAt(0, 0), kPythonPngPixel);
        // The last pixel is checked as well as the first, so a right or bottom edge left undrawn
        // by the scaling would show.
        EXPECT_EQ(image.PixelAt(c.pixelWidth - 1, c.pixelHeight - 1), kPythonPngPixel);
        // Compares the pointers, not the contents: the container must hand back the very object it
        // was given, even when its image was made smaller.
        EXPECT_EQ(container->GetPictureData(), data);
    }
}

// A contact's picture of 8192 x 8192 pixels in a file of a few hundred KiB:
// ffmpeg's JPEG is kept at the size it is shown at (the library decodes it
// at an eighth and that is resampled), python's PNG is beyond the pixel
// limit and makes no picture rather than 256 MiB.
TEST(PictureContainerTest, AnEightKPictureIsKeptOnlyAtTheSizeItIsShown)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 writes the pictures of the test";
    }
    kltest::TempDir dir;
    ASSERT_EQ(kltest::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "color=c=0x336699:s=8192x8192", "-frames:v", "1",
                                  dir.File("large.jpg")})
                  .exitStatus,
              0);
    // An eighth of 8192 is 1024, and the resampling then takes that down to 64, so the full 8192 x
    // 8192 x 4 bytes = 256 MiB are not needed.
    const auto fromJpeg =
        CreatePictureContainer(ContainerBytes(kltest::ReadText(dir.File("large.jpg"))), 64);
    ASSERT_NE(fromJpeg, nullptr);
    const klui::Image image = fromJpeg->GetImage();
    EXPECT_EQ(image.GetSize(), (klui::ImageSize{64, 64}));
    EXPECT_EQ(image.PixelWidth(), 64u);
    EXPECT_EQ(image.PixelHeight(), 64u);
    // ffmpeg's colour after its 4:2:0 round trip, within a step or two.
    const std::uint32_t pixel = image.PixelAt(32, 32);
    const int expected[] = {0x33, 0x66, 0x99};
    for (int channel = 0; channel < 3; ++channel)
    {
        // The shift binds tighter than the mask: channel 0 moves red down by 16 bits, channel 1
        // green by 8 and channel 2 leaves blue in place. Alpha is not compared.
        EXPECT_NEAR(static_cast<int>(pixel >> (16 - 8 * channel) & 0xFF), expected[channel], 3)
            << "channel " << channel;
    }

    // Each row is a filter byte and 8192 RGB triples, 24577 bytes, and is compressed as it is
    // made, so python never holds the roughly 192 MiB of raw rows at once. A single colour is what
    // keeps the file small.
    const auto png = kltest::RunPython(
        "import struct, sys, zlib\n"
        "def chunk(kind, data):\n"
        "    return (struct.pack('>I', len(data)) + kind + data +\n"
        "            struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))\n"
        "z = zlib.compressobj(9)\n"
        "row = b'\\x00' + b'\\x33\\x66\\x99' * 8192\n"
        "data = b''.join(z.compress(row) for _ in range(8192)) + z.flush()\n"
        "head = chunk(b'IHDR', struct.pack('>IIBBBBB', 8192, 8192, 8, 2, 0, 0, 0))\n"
        "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + head +\n"
        "                              chunk(b'IDAT', data) + chunk(b'IEND', b''))\n"
        "print('ok')\n",
        {dir.File("large.png")});
    // print adds the line break, and it runs only after the file was written. The fallback text
    // makes a python that gave no output readable in the failure.
    ASSERT_EQ(png.value_or("python failed"), "ok\n");
    // The file is a well-formed PNG, so the missing container comes from its dimensions and not
    // from damaged data.
    EXPECT_EQ(CreatePictureContainer(ContainerBytes(kltest::ReadText(dir.File("large.png"))), 64),
              nullptr);
}

TEST(PictureContainerTest, BytesThatMakeNoPictureGiveNoContainer)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 writes the pictures of the test";
    }
    const auto files = kltest::WritePythonPngFiles(20, 12);
    ASSERT_TRUE(files.has_value());
    const struct
    {
        const char* name;
        std::shared_ptr<klhelper::ByteArrayTuple> data;
    } cases[] = {
        {"no bytes", nullptr},
        {"empty bytes", ContainerBytes("")},
        {"a PNG cut in its image data", ContainerBytes(files->truncated)},
        {"a PNG with damaged compressed data", ContainerBytes(files->damaged)},
        {"the PNG signature alone", ContainerBytes(files->picture.substr(0, 8))},
        {"text", ContainerBytes("not a picture at all")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreatePictureContainer(c.data, 64), nullptr);
        // Zero asks for the picture's own size, so bad bytes are refused both with and without
        // scaling to an edge length.
        EXPECT_EQ(CreatePictureContainer(c.data, 0), nullptr);
    }
}

TEST(PictureContainerTest, TheImageOutlivesItsContainerAndDerivedPicturesShareTheBytes)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 writes the pictures of the test";
    }
    const auto files = kltest::WritePythonPngFiles(8, 8);
    ASSERT_TRUE(files.has_value());
    kltest::PictureCacheFixture fixture;
    // A weak pointer watches the bytes without owning them, so the checks at the end see only the
    // owners that really remain.
    std::weak_ptr<klhelper::ByteArrayTuple> bytes;
    klui::Image kept;
    std::shared_ptr<PictureContainer> grey;
    {
        auto container = CreatePictureContainer(ContainerBytes(files->picture), 0);
        ASSERT_NE(container, nullptr);
        bytes = container->GetPictureData();
        grey = fixture.cache->GrayscalePicture(container);
        ASSERT_NE(grey, nullptr);
        EXPECT_EQ(grey->GetPictureData(), container->GetPictureData());
        // The resized picture ends with this block, so afterwards the grey one is the only derived
        // picture left that can hold the bytes.
        const auto resized = fixture.cache->ResizePicture(container, 4, 4);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(resized->GetPictureData(), container->GetPictureData());
        kept = container->GetImage();
    }
    // The source container is gone: its image is still whole, and the grey
    // picture still holds the bytes.
    EXPECT_EQ(kept.PixelAt(7, 7), kPythonPngPixel);
    EXPECT_FALSE(bytes.expired());
    grey.reset();
    // The bytes go with the last container, which also shows that neither the cache nor the kept
    // image holds on to them.
    EXPECT_TRUE(bytes.expired());
}

// The disk cache of an account as python wrote it (its index by json.dumps,
// one good and one broken PNG): signing in reads the index, the good file
// gives its picture without a download, the broken one no picture.
TEST(PictureContainerTest, APythonWrittenAccountFolderServesItsPicturesAtSignIn)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 writes the pictures of the test";
    }
    const auto files = kltest::WritePythonPngFiles(64, 64);
    ASSERT_TRUE(files.has_value());
    kltest::PictureCacheFixture fixture;
    // The fixture is built first because it sets up the home that this path lies in. The folder
    // name 5 is the account that signs in below, while the pictures in its index belong to contact
    // 7.
    const std::string folder = CachesPath() + "/AccountPictureCache/5";
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the whole file is on disk
    // before the cache looks at it.
    std::ofstream(folder + "/good.dat", std::ios::binary) << files->picture;
    std::ofstream(folder + "/broken.dat", std::ios::binary) << files->truncated;
    const std::string address = "https://pictures.test/u/7/[size]/p.png";
    const auto written = kltest::RunPython(
        "import json, sys\n"
        "pictures = [{'PictureSize': 64, 'PictureMimeType': 'image/png',\n"
        "             'PictureFileName': 'good.dat'},\n"
        "            {'PictureSize': 128, 'PictureMimeType': 'image/png',\n"
        "             'PictureFileName': 'broken.dat'}]\n"
        "index = {'Version': 2, 'Accounts': [{'AccountId': 7, 'BaseURL': sys.argv[2],\n"
        "                                      'Pictures': pictures}]}\n"
        "open(sys.argv[1] + '/pictures.cache', 'w').write(json.dumps(index))\n"
        "print('ok')\n",
        {folder, address});
    ASSERT_EQ(written.value_or("python failed"), "ok\n");

    // Comes after the index and both files are written, since signing in is when the index is
    // read.
    fixture.cache->SetLoggedInAccount(5);
    // One event, for the signed-in account 5; contact 7 gets none merely because its pictures were
    // found in the index.
    EXPECT_EQ(fixture.TakeEvents(), std::vector<std::uint32_t>{5});
    const auto picture = fixture.Get(7, address, 64);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetImage().GetSize(), (klui::ImageSize{64, 64}));
    EXPECT_EQ(picture->GetImage().PixelAt(32, 32), kPythonPngPixel);
    EXPECT_EQ(fixture.Get(7, address, 128), nullptr);
    // Counted after both requests, so the broken file did not start a download either.
    EXPECT_EQ(fixture.downloader->Count(), 0u);
}

}  // namespace
}  // namespace klgui
