#include "app/display/KLMacWallpaper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/utilities/PlistArray.h"
#include "core/text/TextConversion.h"
#include "platform/application/desktop/DesktopPictures.h"
#include "platform/application/desktop/Displays.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/TempDir.h"

namespace
{

using klgui::KLMacWallpaper;
using klplatform::DesktopPicture;

const std::string kReplacement =
    "file:///Library/Desktop%20Pictures/Solid%20Colors/Solid%20Aqua%20Dark%20Blue.png";

klplatform::DisplayDescription Display(std::uint32_t id, bool main)
{
    klplatform::DisplayDescription display;
    display.displayID = id;
    display.isMain = main;
    display.bounds = klplatform::WindowFrame{main ? 0.0 : 1920.0, 0, 1920, 1080};
    return display;
}

std::string PictureOf(std::uint32_t id)
{
    const auto picture = klplatform::GetDesktopPicture(id);
    return picture ? picture->url : "(offline)";
}

// What python's plistlib reads from the text: one line per record.
std::string ReadWithPlistlib(const std::string& text)
{
    kltest::TempDir folder;
    const std::string path = folder.Path() + "/wallpapers.plist";
    std::ofstream(path) << text;
    const std::string command =
        "python3 -c \"import plistlib,sys; [print(sorted(r.items())) for r in "
        "plistlib.load(open(sys.argv[1],'rb'))]\" " +
        path;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
        {
            output += buffer;
        }
        pclose(pipe);
    }
    return output;
}

class WallpaperTest : public ::testing::Test
{
protected:
    WallpaperTest()
    {
        klplatform::SetOnlineDisplayDescriptions({Display(1, true), Display(2, false)});
        klplatform::SetDesktopPicture(
            1, DesktopPicture{"file:///pictures/lake.jpg",
                              std::map<std::string, std::string>{
                                  {klplatform::kDesktopImageFillColorOption, "red"},
                                  {"NSWorkspaceDesktopImageScalingKey", "3"}}});
        klplatform::SetDesktopPicture(2, DesktopPicture{});
    }
    ~WallpaperTest() override { klplatform::SetOnlineDisplayDescriptions({}); }

    bool Replaced() { return settings.Settings().GetBool(L"WallpapersReplaced"); }
    std::string WallpapersText()
    {
        return klhelper::WStringToUtf8(settings.Settings().GetString(L"Wallpapers"));
    }

    kltest::GuiSettingsFixture settings;
};

TEST_F(WallpaperTest, ReplacesEveryPictureOnceAndRecordsTheOldOnes)
{
    KLMacWallpaper wallpaper;
    ASSERT_TRUE(wallpaper.RemoveWallpaper());
    EXPECT_EQ(PictureOf(1), kReplacement);
    EXPECT_EQ(PictureOf(2), kReplacement);
    EXPECT_TRUE(Replaced());
    const auto options = klplatform::GetDesktopPicture(1)->options;
    ASSERT_TRUE(options);
    EXPECT_EQ(options->count(klplatform::kDesktopImageFillColorOption), 0u);
    EXPECT_EQ(ReadWithPlistlib(WallpapersText()),
              "[('DesktopImageOptions', {'NSWorkspaceDesktopImageScalingKey': '3'}), "
              "('OldDesktopImageUrl', 'file:///pictures/lake.jpg'), ('ScreenNumber', 1)]\n"
              "[('ScreenNumber', 2)]\n");

    const std::string recorded = WallpapersText();
    EXPECT_FALSE(wallpaper.RemoveWallpaper()) << "a second removal without a restore";
    EXPECT_FALSE(KLMacWallpaper().RemoveWallpaper());
    EXPECT_EQ(WallpapersText(), recorded);
    EXPECT_EQ(wallpaper.GetWallpaperInfos().size(), 2u);

    EXPECT_TRUE(wallpaper.RestoreWallpaper());
    EXPECT_EQ(PictureOf(1), "file:///pictures/lake.jpg");
    EXPECT_FALSE(Replaced());
    EXPECT_FALSE(wallpaper.RestoreWallpaper()) << "nothing replaced any more";
}

TEST_F(WallpaperTest, TheNextStartRestoresFromTheRecordAfterACrash)
{
    ASSERT_TRUE(KLMacWallpaper().RemoveWallpaper());
    klplatform::SetOnlineDisplayDescriptions(
        {Display(1, true), Display(2, false), Display(3, false)});
    klplatform::SetDesktopPicture(3, DesktopPicture{kReplacement, std::nullopt});

    KLMacWallpaper afterCrash;  // a new process: nothing in memory
    afterCrash.ForceRestoreWallpaper();
    EXPECT_EQ(PictureOf(1), "file:///pictures/lake.jpg");
    EXPECT_EQ(klplatform::GetDesktopPicture(1)->options,
              (std::map<std::string, std::string>{{"NSWorkspaceDesktopImageScalingKey", "3"}}));
    EXPECT_EQ(PictureOf(2), KLMacWallpaper::kRestoreFallbackUrl) << "no picture before";
    EXPECT_EQ(PictureOf(3), kReplacement) << "not one of the recorded displays";
    EXPECT_FALSE(Replaced());
}

TEST_F(WallpaperTest, PicturesChangedSinceAndDisplaysGoneAreLeftAlone)
{
    ASSERT_TRUE(KLMacWallpaper().RemoveWallpaper());
    klplatform::SetDesktopPicture(1, DesktopPicture{"file:///pictures/mine.jpg", std::nullopt});
    klplatform::SetOnlineDisplayDescriptions({Display(1, true)});
    KLMacWallpaper().ForceRestoreWallpaper();
    EXPECT_EQ(PictureOf(1), "file:///pictures/mine.jpg");
    EXPECT_EQ(PictureOf(2), "(offline)");
}

TEST_F(WallpaperTest, ATextThatIsNoArrayRestoresNothingButClearsTheFlag)
{
    ASSERT_TRUE(KLMacWallpaper().RemoveWallpaper());
    for (const char* text : {"<plist><string>x</string></plist>", "not a property list", ""})
    {
        SCOPED_TRACE(text);
        settings.Set(L"WallpapersReplaced", true);
        settings.Set(L"Wallpapers", klhelper::Utf8ToWString(text));
        EXPECT_TRUE(KLMacWallpaper().Restore());
        EXPECT_EQ(PictureOf(1), kReplacement);
        EXPECT_FALSE(Replaced());
    }
    EXPECT_FALSE(klgui::ArrayForPlistRepresentation("<plist><dict/></plist>"));
    EXPECT_FALSE(KLMacWallpaper::ExecuteAppleScript("beep"));
}

}  // namespace
