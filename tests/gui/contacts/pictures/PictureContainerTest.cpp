#include "gui/contacts/pictures/PictureContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/utilities/FileCategories.h"
#include "tests/gui/contacts/pictures/PictureCacheFixture.h"

namespace klgui
{
namespace
{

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
    const struct
    {
        std::uint32_t edgeLength;
        klui::ImageSize points;
    } cases[] = {{0, {20, 12}}, {48, {48, 48}}, {16, {16, 16}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.edgeLength);
        const auto data = ContainerBytes(files->picture);
        const auto container = CreatePictureContainer(data, c.edgeLength);
        ASSERT_NE(container, nullptr);
        const klui::Image image = container->GetImage();
        EXPECT_EQ(image.GetSize(), c.points);
        // Drawn at that size: the decoded pixels are not resampled.
        EXPECT_EQ(image.PixelWidth(), 20u);
        EXPECT_EQ(image.PixelHeight(), 12u);
        EXPECT_EQ(image.PixelAt(0, 0), kPythonPngPixel);
        EXPECT_EQ(image.PixelAt(19, 11), kPythonPngPixel);
        EXPECT_EQ(container->GetPictureData(), data);
    }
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
    const std::string folder = CachesPath() + "/AccountPictureCache/5";
    std::filesystem::create_directories(folder);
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

    fixture.cache->SetLoggedInAccount(5);
    EXPECT_EQ(fixture.TakeEvents(), std::vector<std::uint32_t>{5});
    const auto picture = fixture.Get(7, address, 64);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetImage().GetSize(), (klui::ImageSize{64, 64}));
    EXPECT_EQ(picture->GetImage().PixelAt(32, 32), kPythonPngPixel);
    EXPECT_EQ(fixture.Get(7, address, 128), nullptr);
    EXPECT_EQ(fixture.downloader->Count(), 0u);
}

}  // namespace
}  // namespace klgui
