/*
 * Tests the picture cache in two ways: as the one instance shared by the process, and as separate
 * objects that turn picture bytes into images. The shared instance is fetched from several
 * threads, signed in, destroyed and asked for again, with recorded events as the evidence. The
 * other cases use a fixture's cache or construct one directly, so they still work after that
 * destruction. The decoding case sends each source through creation, mirroring, resizing and
 * greying, and checks that the results keep pointing to the same source bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "app/utilities/FileCategories.h"
#include "gui/contacts/pictures/AccountPictureCacheOSX.h"
#include "tests/gui/contacts/pictures/PictureCacheFixture.h"

namespace klgui
{
namespace
{

// The instance's whole life in one case: the destruction is final for the
// process.
TEST(AccountPictureCacheOSXTest, OneStartedInstanceUntilItIsDestroyedThenNone)
{
    kltest::GuiSettingsFixture settings;
    kltest::EventRecorder events({klshared::EVENT_ACCOUNT_PICTURE_CHANGED});
    // Sized before the threads start: each thread writes its own element and nothing reallocates,
    // so the vector needs no lock.
    std::vector<std::shared_ptr<AccountPictureCacheOSX>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&seen, i] { seen[i] = AccountPictureCacheOSX::GetInstance(); });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    // This extra reference keeps the object usable after DestroyInstance, which the calls on it
    // further down rely on.
    const auto held = seen.front();
    if (!held)
    {
        GTEST_SKIP() << "the instance was destroyed earlier in this process (a repeated run)";
    }
    for (const auto& instance : seen)
    {
        EXPECT_EQ(instance, held);
    }
    seen.clear();
    held->SetLoggedInAccount(5);
    // Take also empties the recorder, so the later count covers just the events of the shutdown.
    EXPECT_EQ(events.Take().size(), 1u);

    AccountPictureCacheOSX::DestroyInstance();
    // The shutdown closed the open account; a holder keeps a cache that
    // opens nothing any more, and nothing new is made.
    const auto closed = events.Take();
    ASSERT_EQ(closed.size(), 1u);
    // Account 0 in the event stands for nobody being signed in.
    EXPECT_EQ(closed[0].second->GetUInt(klshared::PROPERTY_ACCOUNT_ID), 0u);
    held->SetLoggedInAccount(5);
    EXPECT_TRUE(events.Take().empty());
    EXPECT_FALSE(AccountPictureCacheOSX::GetInstance());
    // A second destruction with no instance left is harmless and does not make a new one possible.
    AccountPictureCacheOSX::DestroyInstance();
    EXPECT_FALSE(AccountPictureCacheOSX::GetInstance());
}

TEST(AccountPictureCacheOSXTest, EveryAccountHasAFolderUnderTheCachesFolder)
{
    kltest::PictureCacheFixture fixture;
    EXPECT_EQ(fixture.cache->GetCachePath(7), CachesPath() + "/AccountPictureCache/7");
    // The largest 32-bit account number; formatted as signed it would become -1.
    EXPECT_EQ(fixture.cache->GetCachePath(4294967295u),
              CachesPath() + "/AccountPictureCache/4294967295");
    // Two paths were asked for, yet the base path is logged once.
    EXPECT_EQ(
        fixture.log.CountContaining("AccountPictureCacheOSX::GetCachePath: Using base path: " +
                                    CachesPath() + "/AccountPictureCache"),
        1u);
}

TEST(AccountPictureCacheOSXTest, TheScaleFactorIsTheActiveScreensAndOneWithoutScreen)
{
    kltest::PictureCacheFixture twice(2.0);
    EXPECT_EQ(twice.cache->GetScaleFactorX(), 2.0);
    EXPECT_EQ(twice.cache->GetScaleFactorY(), 2.0);
    // The same cache now answers differently, so the factor must be looked up on each call and not
    // kept from construction.
    twice.screens->SetActiveScreen(nullptr);
    EXPECT_EQ(twice.cache->GetScaleFactorX(), 1.0);
    AccountPictureCacheOSX bare(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.GetScaleFactorY(), 1.0);
}

std::shared_ptr<klhelper::ByteArrayTuple> SharedPictureBytes(const std::string& bytes)
{
    return std::make_shared<klhelper::ByteArrayTuple>(kltest::TupleOf(bytes));
}

// Shifts 24, 16, 8 and 0 select alpha, red, green and blue: 0x803366CC with shift 8 gives 0x66.
unsigned PictureChannelOf(std::uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// Files decoded at the size asked for (points), with no more pixels than
// that; the transformations share the source bytes.
TEST(AccountPictureCacheOSXTest, PicturesFromJpegAndPngAndTheirTransformations)
{
    if (!kltest::ToolAvailable("ffmpeg"))
    {
        GTEST_SKIP() << "ffmpeg makes the pictures of the test";
    }
    kltest::PictureCacheFixture fixture;
    auto& cache = *fixture.cache;
    struct Case
    {
        const char* name;
        std::string bytes;
        // Requested side in points; 0 takes the size of the file.
        unsigned size;
        double points;
        // The smaller of file and request: 48 pixels stay 48 on 64 points, while 20 pixels shrink
        // to 16.
        std::uint32_t pixels;
        unsigned alpha;
    };
    const Case cases[] = {
        {"jpeg at 64", kltest::PictureFile("jpg", 48, "3366CC"), 64, 64, 48, 0xFF},
        {"jpeg at its own size", kltest::PictureFile("jpg", 48, "3366CC"), 0, 48, 48, 0xFF},
        {"png with alpha", kltest::PictureFile("png", 20, "3366CC", 0x80), 16, 16, 16, 0x80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const auto source = SharedPictureBytes(c.bytes);
        // The made-up type works for JPEG and PNG alike, so the format has to come from the bytes.
        const auto picture = cache.CreatePictureFromData(source, c.size, "image/whatever");
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->GetPictureData(), source);
        EXPECT_EQ(cache.GetPictureSourceData(picture), source);
        EXPECT_EQ(picture->GetImage().GetSize(), (klui::ImageSize{c.points, c.points}));
        EXPECT_EQ(picture->GetImage().PixelWidth(), c.pixels);
        const std::uint32_t pixel = picture->GetImage().PixelAt(5, 5);
        // The colours are not multiplied by alpha: at alpha 0x80 red would otherwise read about
        // 0x1A. The tolerance leaves room for lossy JPEG.
        EXPECT_NEAR(PictureChannelOf(pixel, 16), 0x33, 4);
        EXPECT_NEAR(PictureChannelOf(pixel, 8), 0x66, 4);
        EXPECT_NEAR(PictureChannelOf(pixel, 0), 0xCC, 4);
        EXPECT_NEAR(PictureChannelOf(pixel, 24), c.alpha, 1);

        EXPECT_EQ(cache.MirrorPicture(picture), picture);
        const auto points = static_cast<unsigned>(c.points);
        // Sameness is judged in points: the first case has 48 pixels on 64 points, and asking for
        // 64 returns the same object.
        EXPECT_EQ(cache.ResizePicture(picture, points, points), picture);
        const auto resized = cache.ResizePicture(picture, 10, 12);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(resized->GetPictureData(), source);
        EXPECT_EQ(resized->GetImage().PixelWidth(), 10u);
        EXPECT_EQ(resized->GetImage().PixelHeight(), 12u);

        // Light-grey shades of the luminance (0.30 R + 0.59 G + 0.11 B, times
        // 0.75), alpha kept.
        const auto grey = cache.GrayscalePicture(picture);
        ASSERT_NE(grey, nullptr);
        EXPECT_EQ(grey->GetPictureData(), source);
        EXPECT_FALSE(grey->GetImage().IsSameImage(picture->GetImage()));
        const std::uint32_t greyPixel = grey->GetImage().PixelAt(5, 5);
        EXPECT_EQ(PictureChannelOf(greyPixel, 16), PictureChannelOf(greyPixel, 8));
        EXPECT_EQ(PictureChannelOf(greyPixel, 8), PictureChannelOf(greyPixel, 0));
        // For 3366CC the luminance is about 98.4, and three quarters of it is about 74.
        EXPECT_NEAR(PictureChannelOf(greyPixel, 0),
                    0.75 * (0.299 * 0x33 + 0.587 * 0x66 + 0.114 * 0xCC), 4);
        EXPECT_EQ(PictureChannelOf(greyPixel, 24), PictureChannelOf(pixel, 24));
        // The original stays as it was.
        EXPECT_EQ(picture->GetImage().PixelAt(5, 5), pixel);
    }
    // Nothing to make a picture of.
    for (const std::string& bytes : {std::string(), std::string("GIF89a"),
                                     kltest::PictureFile("png", 20, "3366CC").substr(0, 40),
                                     kltest::PictureFile("jpg", 48, "3366CC").substr(0, 100)})
    {
        // A PNG cut at 40 bytes still has its complete signature and header, so looking at the
        // first bytes alone would accept it.
        EXPECT_EQ(cache.CreatePictureFromData(SharedPictureBytes(bytes), 64, "image/png"), nullptr)
            << bytes.size();
    }
    EXPECT_EQ(cache.CreatePictureFromData(nullptr, 64, "image/png"), nullptr);
    EXPECT_EQ(cache.ResizePicture(nullptr, 4, 4), nullptr);
    EXPECT_EQ(cache.GrayscalePicture(nullptr), nullptr);
}

}  // namespace
}  // namespace klgui
