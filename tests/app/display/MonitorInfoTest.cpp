#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/display/DisplayMode.h"
#include "app/display/MonitorInfo.h"
#include "app/events/NotificationCenter.h"
#include "core/errors/CException.h"
#include "platform/application/desktop/Displays.h"
#include "platform/application/loop/MainLoop.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{

_devicemode Mode(std::int32_t width, std::int32_t height, std::int32_t bits, std::int32_t hertz)
{
    _devicemode mode;
    mode.width = width;
    mode.height = height;
    mode.bitsPerPixel = bits;
    mode.frequency = hertz;
    return mode;
}

TEST(DisplayModesTest, ListsSplitIntoSortedModes)
{
    struct Case
    {
        const wchar_t* text;
        std::vector<_devicemode> modes;
    };
    const Case cases[] = {
        {L"", {}},
        {L";,;", {}},
        {L"1920x1080x32x60", {Mode(1920, 1080, 32, 60)}},
        {L"1024x768x32x60;800x600x16x60,,1280X1024x32x75",
         {Mode(800, 600, 16, 60), Mode(1024, 768, 32, 60), Mode(1280, 1024, 32, 75)}},
        // Equal widths by height; runs of "x" count as one.
        {L"1024x768xx32x60,1024x600x32x60", {Mode(1024, 600, 32, 60), Mode(1024, 768, 32, 60)}},
        // Not four parts: a zero mode, still listed.
        {L"1024x768x32", {Mode(0, 0, 0, 0)}},
        {L"+800x-600x16x60", {Mode(800, -600, 16, 60)}},
        {L"2147483647x1x1x-2147483648", {Mode(2147483647, 1, 1, -2147483647 - 1)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        const auto modes = CMonitorInfo::ParseDisplayModes(c.text);
        ASSERT_TRUE(modes);
        EXPECT_EQ(*modes, c.modes);
        for (const _devicemode& mode : *modes)
        {
            EXPECT_EQ(mode.size, 20);
        }
    }
}

TEST(DisplayModesTest, PartsThatAreNoNumbersAreRefused)
{
    for (const wchar_t* text : {L"1024x768x32x6O", L"1024x768x32x+", L"1024x768x32x2147483648",
                                L"800x600x16x60;axbxcxd", L"1024x 768x32x60"})
    {
        SCOPED_TRACE(std::string(text, text + std::wcslen(text)));
        EXPECT_THROW(CMonitorInfo::ParseDisplayModes(text), klhelper::CException);
    }
}

// A partner's list is read up to its bound: the modes past it are neither
// listed nor parsed, so a malformed one there is no error either.
TEST(DisplayModesTest, AListLongerThanTheBoundKeepsItsFirstModes)
{
    std::wstring text;
    for (std::size_t i = 0; i < CMonitorInfo::kMaxDisplayModes; ++i)
    {
        text += std::to_wstring(CMonitorInfo::kMaxDisplayModes - i) + L"x1x32x60;";
    }
    const struct
    {
        const char* name;
        std::wstring tail;
        bool warned;
    } cases[] = {
        {"exactly the bound", L"", false},
        {"one more", L"1x1x32x60", true},
        {"a malformed one more", L"axbxcxd", true},
        {"a million more", std::wstring(1000000, L'7') + L";1x1x1x1", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        const auto modes = CMonitorInfo::ParseDisplayModes(text + c.tail);
        ASSERT_EQ(modes->size(), CMonitorInfo::kMaxDisplayModes);
        EXPECT_EQ(modes->front(), Mode(1, 1, 32, 60));
        EXPECT_EQ(modes->back(),
                  Mode(static_cast<std::int32_t>(CMonitorInfo::kMaxDisplayModes), 1, 32, 60));
        EXPECT_EQ(log.Contains("display modes after the first 1024 ignored"), c.warned);
    }
    // A piece of a million parts is one zero mode, read no further.
    std::wstring manyParts;
    for (int i = 0; i < 1000000; ++i)
    {
        manyParts += L"1x";
    }
    const auto parts = CMonitorInfo::ParseDisplayModes(manyParts);
    EXPECT_EQ(*parts, (std::vector<_devicemode>{Mode(0, 0, 0, 0)}));
}

klplatform::DisplayDescription Display(std::uint32_t id, klplatform::WindowFrame bounds, bool main,
                                       const char* name = "")
{
    klplatform::DisplayDescription display;
    display.displayID = id;
    display.bounds = bounds;
    display.isMain = main;
    display.mode->width = static_cast<std::uint32_t>(bounds.width);
    display.mode->height = static_cast<std::uint32_t>(bounds.height);
    display.productName = name;
    return display;
}

// Puts the headless layer's one screen back, and the list with it.
class MonitorListTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        klplatform::SetOnlineDisplayDescriptions({});
        CMonitorInfo::GetInstance()->Update();
    }
};

TEST_F(MonitorListTest, TheMainDisplayComesFirstWithEachDisplaysOwnMode)
{
    auto side = Display(7, {1440, 0, 1920, 1080}, false, "Side Panel");
    side.mode->pixelEncoding = std::string(16, 'R');
    auto main = Display(3, {0, 0, 1440, 900}, true, "Main Panel");
    main.isBuiltin = true;
    main.mode = klplatform::DisplayModeDescription{2880, 1800, std::string(32, 'P'), 2.0f};
    klplatform::SetOnlineDisplayDescriptions({side, main});
    const auto monitors = CMonitorInfo::GetInstance();
    monitors->Update();

    ASSERT_EQ(2, monitors->GetMonitorCount());
    const auto first = monitors->GetMonitorInfoByIndex(0);
    const auto second = monitors->GetMonitorInfoByIndex(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(3u, first->displayID);
    EXPECT_EQ(L"Main Panel", first->name);
    EXPECT_TRUE(first->isMain && first->isBuiltin && first->isHiDPI && first->isActive);
    EXPECT_FALSE(first->isOpenGL || first->isAsleep);
    EXPECT_EQ(CRect(0, 0, 1440, 900), first->bounds);
    EXPECT_EQ(2880, first->width);
    EXPECT_EQ(1800, first->height);
    EXPECT_EQ(32, first->bitsPerPixel);
    EXPECT_EQ(7u, second->displayID);
    EXPECT_FALSE(second->isMain || second->isHiDPI);
    EXPECT_EQ(1920, second->width);
    EXPECT_EQ(16, second->bitsPerPixel);
    EXPECT_EQ(CRect(0, 0, 3360, 1080), monitors->GetVirtualScreenRect());

    // Records handed out stay as they were when the list is rebuilt.
    klplatform::SetOnlineDisplayDescriptions(
        {Display(9, {-1280, 0, 1280, 1024}, false), Display(3, {0, 0, 1440, 900}, true)});
    monitors->Update();
    EXPECT_EQ(L"Side Panel", second->name);
    EXPECT_EQ(CRect(-1280, 0, 1440, 1024), monitors->GetVirtualScreenRect());
    EXPECT_EQ(L"Unknown monitor", monitors->GetMonitorInfoByIndex(1)->name);
}

TEST_F(MonitorListTest, IndexesOutsideTheListGiveNoMonitor)
{
    kltest::SettingsTestHome home;
    kltest::LogFileCapture log;
    klplatform::SetOnlineDisplayDescriptions(
        {Display(1, {0, 0, 1440, 900}, true), Display(2, {1440, 0, 1920, 1080}, false)});
    const auto monitors = CMonitorInfo::GetInstance();
    monitors->Update();
    EXPECT_FALSE(monitors->GetMonitorInfoByIndex(-1));
    EXPECT_FALSE(monitors->GetMonitorInfoByIndex(2));
    EXPECT_TRUE(log.Contains(
        "MonitorInfo.GetMonitorInfoByIndex() Invalid monitor: iIndex=2 iMonitorCount=2"));

    const auto settings = klgui::CreateUserSettingsGUI().first;
    klshared::SetUserSettings(settings);
    settings->SetProperty(UserSettingsKeys::Current_Monitor, 1, false, klhelper::ChangedByUser);
    ASSERT_TRUE(monitors->GetShownMonitorInfo());
    EXPECT_EQ(2u, monitors->GetShownMonitorInfo()->displayID);
    settings->SetProperty(UserSettingsKeys::Current_Monitor, 2, false, klhelper::ChangedByUser);
    EXPECT_FALSE(monitors->GetShownMonitorInfo());
    EXPECT_TRUE(log.Contains(
        "MonitorInfo.GetShownMonitorInfo() Invalid monitor: iIndex=2 iMonitorCount=2"));
    klshared::SetUserSettings(nullptr);
}

TEST_F(MonitorListTest, ThePrimaryWorkAreaIsTheMainScreensFrame)
{
    klplatform::SetOnlineDisplayDescriptions(
        {Display(2, {800, 0, 1024, 768}, false), Display(1, {0, 0, 800, 600}, true)});
    CRect area(1, 2, 3, 4);
    EXPECT_TRUE(GetPrimaryScreenWorkArea(area));
    EXPECT_EQ(CRect(0, 0, 800, 600), area);
}

// A burst of reconfigurations ends in one rebuild, 0.3 s after its last
// callback; the phases that do not change the list schedule nothing.
TEST_F(MonitorListTest, ABurstOfReconfigurationsGivesOneRebuild)
{
    kltest::LogFileCapture log;
    const auto monitors = CMonitorInfo::GetInstance();
    std::vector<std::chrono::steady_clock::time_point> notified;
    auto& center = klgui::NotificationCenter::DefaultCenter();
    const auto observer =
        center.AddObserver("MonitorInfoChangedNotification", [&](const klgui::Notification&)
                           { notified.push_back(std::chrono::steady_clock::now()); });
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();

    loop.Post(
        []
        {
            klplatform::RaiseDisplayReconfiguration(1, klplatform::kDisplayBeginConfigurationFlag);
            klplatform::RaiseDisplayReconfiguration(1, klplatform::kDisplaySetModeFlag);
        });
    loop.PostDelayed(std::chrono::milliseconds(600), [&loop] { loop.Stop(); });
    loop.Run();
    EXPECT_TRUE(notified.empty());

    klplatform::SetOnlineDisplayDescriptions(
        {Display(1, {0, 0, 1440, 900}, true), Display(2, {1440, 0, 1920, 1080}, false)});
    std::chrono::steady_clock::time_point lastRaise;
    for (int i = 0; i < 10; ++i)
    {
        const std::uint32_t flags =
            i % 2 == 0 ? klplatform::kDisplayAddFlag : klplatform::kDisplayDesktopShapeChangedFlag;
        loop.PostDelayed(std::chrono::milliseconds(20 * i),
                         [flags, &lastRaise]
                         {
                             klplatform::RaiseDisplayReconfiguration(2, flags);
                             lastRaise = std::chrono::steady_clock::now();
                         });
    }
    loop.PostDelayed(std::chrono::milliseconds(1200), [&loop] { loop.Stop(); });
    loop.Run();
    center.RemoveObserver(observer);

    ASSERT_EQ(1u, notified.size());
    EXPECT_GE(notified.front() - lastRaise, std::chrono::milliseconds(300));
    EXPECT_EQ(2, monitors->GetMonitorCount());
    EXPECT_EQ(1u, log.CountContaining("DisplayReconfigurationFinished"));
    EXPECT_EQ(12u, log.CountContaining("ReconfigureDisplayCallback displayID: "));
}

TEST(DisplayModeTest, ModesAndNamesOfADisplay)
{
    auto left = Display(5, {-1280.7, 0.0, 1280.9, 1024.0}, false);
    left.mode->scale = 1.5f;
    auto bare = Display(6, {0, 0, 640, 480}, false, "Bare");
    bare.mode->pixelEncoding.clear();
    auto noMode = Display(8, {0, 0, 640, 480}, true);
    noMode.mode.reset();
    klplatform::SetOnlineDisplayDescriptions({left, bare, noMode});

    const DisplayMode leftMode(5);
    EXPECT_EQ(CRect(-1280, 0, 0, 1024), leftMode.DisplayBounds());
    EXPECT_EQ("Unknown monitor", leftMode.MonitorName());
    EXPECT_FALSE(leftMode.MonitorNameForCurrentDisplayID());
    EXPECT_FLOAT_EQ(1.5f, leftMode.Scale());
    EXPECT_FALSE(leftMode.IsHiDPI());
    EXPECT_EQ(32, leftMode.BitsPerPixel());

    const auto bareMode = DisplayMode::DisplayModeWithDisplayID(6);
    EXPECT_EQ("Bare", bareMode->MonitorName());
    EXPECT_EQ(0, bareMode->BitsPerPixel());
    EXPECT_EQ(0u, bareMode->Width());
    EXPECT_FLOAT_EQ(1.0f, bareMode->Scale());

    const DisplayMode none(8);
    EXPECT_TRUE(none.IsMain());
    EXPECT_EQ(0u, none.Height());
    const DisplayMode unknown(42);
    EXPECT_FALSE(unknown.IsMain() || unknown.IsActive());
    EXPECT_EQ(CRect(), unknown.DisplayBounds());
    klplatform::SetOnlineDisplayDescriptions({});
}

}  // namespace
}  // namespace klshared
