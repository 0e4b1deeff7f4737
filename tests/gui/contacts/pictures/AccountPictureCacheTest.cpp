#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/CMessageLayer.h"
#include "app/mainwindow/MessageLayerNeighbours.h"
#include "app/utilities/FileCategories.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/MessageLayerNeighboursGUI.h"
#include "gui/contacts/pictures/AccountPictureCacheBase.h"
#include "tests/gui/contacts/pictures/PictureCacheFixture.h"
#include "tests/gui/support/FakeContactListServer.h"

namespace klgui
{
namespace
{

using klgui::PictureFlagGrayed;
using klgui::PictureFlagScaleToScreen;
using kltest::PictureCacheFixture;
using kltest::PictureFile;

constexpr const char* kPictureDeniedLine =
    "AccountPictureCacheBase::DownloadPicture. Denied account picture";
const std::string kPictureOnHost = "https://pictures.test/u/7/[size]/p.png";

#define KL_REQUIRE_FFMPEG()                                          \
    do                                                               \
    {                                                                \
        if (!kltest::ToolAvailable("ffmpeg"))                        \
        {                                                            \
            GTEST_SKIP() << "ffmpeg makes the pictures of the test"; \
        }                                                            \
    } while (false)

std::string CachedPng(unsigned side, const std::string& colour = "3366CC", unsigned alpha = 255)
{
    return PictureFile("png", side, colour, alpha);
}

// Channels of a 0xAARRGGBB pixel.
unsigned CachedChannel(std::uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

bool CachedNear(unsigned value, unsigned expected, unsigned tolerance = 3)
{
    return value + tolerance >= expected && value <= expected + tolerance;
}

// What reaches the downloader and the log for one request, asked again and
// again as a view would (each time the picture event comes).
TEST(AccountPictureCacheTest, AddressesFetchedAndRefused)
{
    struct Case
    {
        const char* name;
        std::uint32_t account;
        std::string baseURL;
        unsigned size;
        std::vector<std::string> fetched;  // addresses, once each
        std::size_t deniedLines;
    };
    const Case cases[] = {
        {"account 0", 0, kPictureOnHost, 64, {}, 0},
        {"empty address", 7, "", 64, {}, 0},
        {"placeholder at 20", 7, kPictureOnHost, 20, {"https://pictures.test/u/7/64/p.png"}, 0},
        {"placeholder at 0", 7, kPictureOnHost, 0, {kPictureOnHost}, 0},
        {"placeholder twice at 200",
         7,
         "https://pictures.test/[size]/[size].png",
         200,
         {"https://pictures.test/256/256.png"},
         0},
        {"another host", 7, "https://elsewhere.test/u/7/[size]/p.png", 64, {}, 5},
        {"a host that only begins like it", 7, "https://pictures.test.evil/u/7.png", 64, {}, 5},
        {"plain http", 7, "http://pictures.test/u/7/[size]/p.png", 64, {}, 5},
        {"a character outside the pattern", 7, "https://pictures.test/u/7 p.png", 64, {}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PictureCacheFixture fixture;
        std::size_t failed = 0;
        for (int request = 0; request < 8; ++request)
        {
            EXPECT_EQ(fixture.Get(c.account, c.baseURL, c.size), nullptr);
            // A failed download lets the next request try again.
            for (; failed < fixture.downloader->Count(); ++failed)
            {
                fixture.downloader->Complete(failed, false);
            }
        }
        const auto addresses = fixture.downloader->Addresses();
        if (c.fetched.empty())
        {
            EXPECT_TRUE(addresses.empty());
        }
        else
        {
            // Five tries per size, then none.
            EXPECT_EQ(addresses, std::vector<std::string>(5, c.fetched.front()));
        }
        EXPECT_EQ(fixture.log.CountContaining(kPictureDeniedLine), c.deniedLines);
        if (c.deniedLines != 0)
        {
            // At the warning level.
            EXPECT_TRUE(fixture.log.Contains(std::string("!  ") + kPictureDeniedLine +
                                             " [7] download from " + c.baseURL));
        }
    }
}

TEST(AccountPictureCacheTest, TheBuiltInPatternAdmitsOnlyHttpsOnTheOneHost)
{
    EXPECT_EQ(AccountPictureCacheBase::BuiltInPattern("pictures.example.com"),
              "^https://(pictures\\.example\\.com)/"
              "([a-zA-Z0-9\\-_.~!*'();:@&=+$,/?#\\[\\]]|%[a-fA-F0-9][a-fA-F0-9])*$");
    // A host with a port (the loopback picture host) keeps it literal.
    EXPECT_EQ(AccountPictureCacheBase::BuiltInPattern("127.0.0.1:8443").substr(0, 28),
              "^https://(127\\.0\\.0\\.1:8443)");
}

// A download completes; the event names the account, and the picture is
// made at the size asked for.
TEST(AccountPictureCacheTest, AtScaleTwoSixteenComesFromTheSixtyFourEntryAtThirtyTwoPixels)
{
    KL_REQUIRE_FFMPEG();
    PictureCacheFixture fixture(2.0);
    EXPECT_EQ(fixture.Get(7, kPictureOnHost, 16, PictureFlagScaleToScreen), nullptr);
    ASSERT_EQ(fixture.downloader->Addresses(),
              std::vector<std::string>{"https://pictures.test/u/7/64/p.png"});
    EXPECT_TRUE(
        fixture.log.Contains("+  AccountPictureCacheBase::DownloadPicture: Account: 7, "
                             "URL: https://pictures.test/u/7/64/p.png"));
    fixture.TakeEvents();
    fixture.downloader->Complete(0, true, CachedPng(64), "image/png");
    EXPECT_EQ(fixture.TakeEvents(), std::vector<std::uint32_t>{7});

    const auto picture = fixture.Get(7, kPictureOnHost, 16, PictureFlagScaleToScreen);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetImage().PixelWidth(), 32u);
    EXPECT_EQ(picture->GetImage().PixelHeight(), 32u);
    const std::uint32_t pixel = picture->GetImage().PixelAt(16, 16);
    EXPECT_TRUE(CachedNear(CachedChannel(pixel, 16), 0x33) &&
                CachedNear(CachedChannel(pixel, 8), 0x66) &&
                CachedNear(CachedChannel(pixel, 0), 0xCC))
        << std::hex << pixel;
    // Asked again while it is held: the same picture.
    EXPECT_EQ(fixture.Get(7, kPictureOnHost, 16, PictureFlagScaleToScreen), picture);
    // Without the flag the scale does not apply: the 16 entry is another.
    EXPECT_EQ(fixture.Get(7, kPictureOnHost, 16), nullptr);
    EXPECT_EQ(fixture.downloader->Addresses().back(), "https://pictures.test/u/7/16/p.png");
}

klhelper::BCommand PicturePatternMessage(const std::string& pattern)
{
    klhelper::BCommand message(31);
    message.AddParamUInt(26, AccountPictureCacheBase::kPatternMessageID);
    message.AddParamUInt(23, CMessageLayer::TextOnly);
    message.AddParam(8, klhelper::Utf8ToWString(pattern));
    return message;
}

std::size_t PicturePatternRequests(const kltest::FakeContactListServer& server)
{
    std::size_t count = 0;
    for (const auto& request : server.Requests())
    {
        count += request.GetCommandType() == 38 && request.GetParamUInt(1).second == 41;
    }
    return count;
}

// The servers' pattern arrives as message 41 over the contact list: asked
// for when the client goes online, also while one is held, at most once a
// day; it then decides every later check.
TEST(AccountPictureCacheTest, MessageFortyOneIsFetchedDailyAndReplacesTheBuiltInPattern)
{
    kltest::FakeContactListServer server;
    server.masterMessages[41] = PicturePatternMessage("^https://elsewhere\\.test/.*$");
    InstallMessageLayerNeighbours({}, {});
    PictureCacheFixture fixture;
    EXPECT_EQ(PicturePatternRequests(server), 0u);  // offline at Init

    fixture.settings.Set(L"Is_Logged_In", true);
    server.Pump();
    EXPECT_EQ(PicturePatternRequests(server), 1u);
    EXPECT_EQ(fixture.Get(7, "https://elsewhere.test/u/[size].png", 64), nullptr);
    EXPECT_EQ(fixture.Get(8, kPictureOnHost, 64), nullptr);
    EXPECT_EQ(fixture.downloader->Addresses(),
              std::vector<std::string>{"https://elsewhere.test/u/64.png"});
    EXPECT_EQ(fixture.log.CountContaining(std::string(kPictureDeniedLine) + " [8]"), 1u);

    // Offline and online again within the day: no request.
    fixture.settings.Set(L"Is_Logged_In", false);
    fixture.settings.Set(L"Is_Logged_In", true);
    fixture.timers->Advance(AccountPictureCacheBase::kPatternRefreshPeriod);
    fixture.settings.Set(L"Is_Logged_In", false);
    fixture.settings.Set(L"Is_Logged_In", true);
    server.Pump();
    EXPECT_EQ(PicturePatternRequests(server), 1u);
    // A day later it is asked for again though it is held.
    ASSERT_TRUE(CMessageLayer::IsMessageAvailable(41));
    fixture.timers->Advance(std::chrono::milliseconds(1));
    fixture.settings.Set(L"Is_Logged_In", false);
    fixture.settings.Set(L"Is_Logged_In", true);
    server.Pump();
    EXPECT_EQ(PicturePatternRequests(server), 2u);
    SetMessageLayerNeighbours(nullptr);
}

// A view that still holds the previous address gets the pictures of the
// current one, and the entry stays; a download of an address that was
// replaced meanwhile, or one that ends after shutdown, changes nothing.
TEST(AccountPictureCacheTest, PreviousAddressesAndLateDownloads)
{
    KL_REQUIRE_FFMPEG();
    const std::string first = "https://pictures.test/u/7/a/[size].png";
    const std::string second = "https://pictures.test/u/7/b/[size].png";
    PictureCacheFixture fixture;
    EXPECT_EQ(fixture.Get(7, first, 64), nullptr);
    EXPECT_EQ(fixture.Get(7, second, 64), nullptr);  // the account moved on
    fixture.TakeEvents();
    fixture.downloader->Complete(0, true, CachedPng(64, "FF0000"), "image/png");  // late
    EXPECT_TRUE(fixture.TakeEvents().empty());
    EXPECT_EQ(fixture.Get(7, first, 64), nullptr);  // outdated: served from the second
    EXPECT_EQ(fixture.downloader->Count(), 2u);

    fixture.downloader->Complete(1, true, CachedPng(64, "00FF00"), "image/png");
    EXPECT_EQ(fixture.TakeEvents(), std::vector<std::uint32_t>{7});
    for (const std::string& address : {first, second})
    {
        const auto picture = fixture.Get(7, address, 64);
        ASSERT_NE(picture, nullptr) << address;
        EXPECT_TRUE(CachedNear(CachedChannel(picture->GetImage().PixelAt(3, 3), 8), 0xFF))
            << address;
    }
    EXPECT_EQ(fixture.downloader->Count(), 2u);

    // Started before the shutdown, ended after it.
    EXPECT_EQ(fixture.Get(7, second, 128), nullptr);
    ASSERT_EQ(fixture.downloader->Count(), 3u);
    fixture.cache->Shutdown();
    fixture.TakeEvents();
    fixture.downloader->Complete(2, true, CachedPng(128), "image/png");
    EXPECT_TRUE(fixture.TakeEvents().empty());
    EXPECT_EQ(fixture.Get(7, second, 128), nullptr);
    EXPECT_EQ(fixture.downloader->Count(), 3u);
}

std::string PictureAccountFolder(std::uint32_t account)
{
    return CachesPath() + "/AccountPictureCache/" + std::to_string(account);
}

// Only a sign-in while none is open opens a folder, and only a sign-out of
// the open one saves it; the event tells each.
TEST(AccountPictureCacheTest, SignInTwiceAndSignOutWithNoneOpenChangeNothing)
{
    KL_REQUIRE_FFMPEG();
    PictureCacheFixture fixture;
    fixture.cache->SetLoggedInAccount(0);
    EXPECT_TRUE(fixture.TakeEvents().empty());

    fixture.cache->SetLoggedInAccount(5);
    EXPECT_EQ(fixture.TakeEvents(), std::vector<std::uint32_t>{5});
    EXPECT_TRUE(std::filesystem::is_directory(PictureAccountFolder(5)));
    fixture.cache->SetLoggedInAccount(6);
    EXPECT_TRUE(fixture.TakeEvents().empty());
    EXPECT_FALSE(std::filesystem::exists(PictureAccountFolder(6)));

    // A picture seen while 5 is signed in is kept in 5's folder.
    fixture.Get(7, kPictureOnHost, 64);
    fixture.downloader->Complete(0, true, CachedPng(64), "image/png");
    fixture.TakeEvents();
    fixture.cache->SetLoggedInAccount(0);
    EXPECT_EQ(fixture.TakeEvents(), std::vector<std::uint32_t>{0});
    EXPECT_TRUE(std::filesystem::exists(PictureAccountFolder(5) + "/pictures.cache"));
    fixture.cache->SetLoggedInAccount(0);
    EXPECT_TRUE(fixture.TakeEvents().empty());

    // Signing in again reads it back: no download.
    fixture.cache->SetLoggedInAccount(5);
    EXPECT_NE(fixture.Get(7, kPictureOnHost, 64), nullptr);
    EXPECT_EQ(fixture.downloader->Count(), 1u);
}

// Picture bytes leave memory two cleanup periods after the last picture
// made from them went, and are then read from the file again.
TEST(AccountPictureCacheTest, CleanupDropsUnusedBytesAfterTwoPeriodsAndTheFileServesThem)
{
    KL_REQUIRE_FFMPEG();
    const auto period = std::chrono::duration_cast<std::chrono::milliseconds>(
        AccountPictureCacheBase::kCleanupPeriod);
    PictureCacheFixture fixture;
    fixture.cache->SetLoggedInAccount(5);
    fixture.Get(7, kPictureOnHost, 64);
    fixture.Get(7, kPictureOnHost, 16);
    fixture.downloader->Complete(0, true, CachedPng(64), "image/png");
    fixture.downloader->Complete(1, true, CachedPng(16, "FF0000"), "image/png");

    // Held pictures keep their bytes however long.
    auto held = fixture.Get(7, kPictureOnHost, 64);
    ASSERT_NE(held, nullptr);
    fixture.timers->Advance(period * 3);
    held.reset();
    // One period after the last picture went the bytes are still there:
    // without any files the picture is made from memory.
    fixture.timers->Advance(period);
    const auto files = []
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(PictureAccountFolder(5)))
        {
            if (entry.path().extension() == ".dat")
            {
                found.push_back(entry.path());
            }
        }
        return found;
    }();
    ASSERT_EQ(files.size(), 2u);
    const std::string saved = kltest::ReadText(files[0].string());
    for (const auto& file : files)
    {
        std::filesystem::rename(file, file.string() + ".away");
    }
    EXPECT_NE(fixture.Get(7, kPictureOnHost, 64), nullptr);  // made and let go again at once
    // Two periods after the 16 picture went: gone from memory; without its
    // file it is asked for again.
    fixture.timers->Advance(period);
    fixture.timers->Advance(period);
    EXPECT_EQ(fixture.Get(7, kPictureOnHost, 16), nullptr);
    EXPECT_EQ(fixture.downloader->Count(), 2u);
    EXPECT_EQ(fixture.Get(7, kPictureOnHost, 16), nullptr);
    EXPECT_EQ(fixture.downloader->Count(), 3u);
    // With the file back, the 64 picture is read from it.
    for (const auto& file : files)
    {
        std::filesystem::rename(file.string() + ".away", file);
    }
    const auto again = fixture.Get(7, kPictureOnHost, 64);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(CachedNear(CachedChannel(again->GetImage().PixelAt(1, 1), 0), 0xCC));
    EXPECT_FALSE(saved.empty());
}

// While an upload applied locally runs, the account's address stays and
// nothing is fetched for it; afterwards 16 and 64 are fetched again and
// the other sizes when next asked for.
TEST(AccountPictureCacheTest, AnUploadAppliedLocallyPausesDownloadsAndRefreshesAfterwards)
{
    KL_REQUIRE_FFMPEG();
    PictureCacheFixture fixture;
    for (const unsigned size : {16u, 64u, 128u, 256u})
    {
        fixture.Get(7, kPictureOnHost, size);
    }
    for (std::size_t i = 0; i < 4; ++i)
    {
        fixture.downloader->Complete(i, true, CachedPng(256, "0000FF"), "image/png");
    }
    fixture.TakeEvents();

    klbuddytypes::tAccountProperties account;
    account.accountID = 7;
    std::vector<PictureErrorCode> results;
    fixture.cache->UploadPicture(
        account, kltest::TupleOf(CachedPng(300, "FF0000")), "image/png",
        [&results](PictureErrorCode result) { results.push_back(result); }, true);
    ASSERT_EQ(fixture.uploader->uploads.size(), 1u);
    EXPECT_EQ(fixture.uploader->uploads[0].mimeType, "image/png");
    EXPECT_EQ(fixture.TakeEvents(), std::vector<std::uint32_t>{7});
    // The new picture at every size, at once, also after the first one
    // made was let go; a new address does not replace it.
    for (const unsigned size : {16u, 64u, 128u, 256u})
    {
        const auto picture = fixture.Get(7, "https://pictures.test/u/7/new/[size].png", size,
                                         PictureFlagScaleToScreen);
        ASSERT_NE(picture, nullptr) << size;
        // On `size` points, of as many pixels: the 300 of the file are not
        // kept.
        EXPECT_EQ(picture->GetImage().GetSize(), (klui::ImageSize{double(size), double(size)}));
        EXPECT_EQ(picture->GetImage().PixelWidth(), size);
        EXPECT_TRUE(
            CachedNear(CachedChannel(picture->GetImage().PixelAt(size / 2, size / 2), 16), 0xFF))
            << size;
    }
    EXPECT_EQ(fixture.Get(7, kPictureOnHost, 20), nullptr);
    EXPECT_EQ(fixture.downloader->Count(), 4u);

    fixture.uploader->uploads[0].callback(PictureErrorCode::Success);
    EXPECT_EQ(results, std::vector<PictureErrorCode>{PictureErrorCode::Success});
    EXPECT_EQ(fixture.TakeEvents(), std::vector<std::uint32_t>{7});
    auto addresses = fixture.downloader->Addresses();
    ASSERT_EQ(addresses.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(addresses.begin() + 4, addresses.end()),
              (std::vector<std::string>{"https://pictures.test/u/7/16/p.png",
                                        "https://pictures.test/u/7/64/p.png"}));
    EXPECT_EQ(fixture.Get(7, kPictureOnHost, 128), nullptr);
    EXPECT_EQ(fixture.downloader->Addresses().back(), "https://pictures.test/u/7/128/p.png");
}

TEST(AccountPictureCacheTest, WithoutAnUploaderNothingIsUploadedAndNobodyIsCalled)
{
    PictureCacheFixture fixture(1.0, false);
    klbuddytypes::tAccountProperties account;
    account.accountID = 7;
    bool called = false;
    fixture.cache->UploadPicture(
        account, kltest::TupleOf("bytes"), "image/jpeg",
        [&called](PictureErrorCode) { called = true; }, true);
    EXPECT_FALSE(called);
    EXPECT_TRUE(fixture.TakeEvents().empty());
}

}  // namespace
}  // namespace klgui
