#include "gui/client/window/quality/DisplayQualitySettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/events/NotificationCenter.h"
#include "gui/client/window/quality/CustomSettingsController.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"

namespace klgui
{
namespace
{

std::vector<std::string> Keys(DisplayQualitySettings& settings, const std::function<void()>& change)
{
    std::vector<std::string> keys;
    const auto connection =
        settings.OnChanged().connect([&keys](const std::string& key) { keys.push_back(key); });
    change();
    connection.disconnect();
    return keys;
}

// The defaults, the storing of the flags, independent copies and equality
// with nothing as a record of zeros.
TEST(DisplayQualitySettingsTest, DefaultsCopiesAndEquality)
{
    DisplayQualitySettings settings;
    EXPECT_TRUE(settings.IsAutoMode());
    EXPECT_EQ(settings.BitsPerPixel(), 8u);
    EXPECT_EQ(settings.Quality(), 80u);
    EXPECT_TRUE(settings.IsWallpaperRemoved());
    EXPECT_TRUE(settings.IsHooksUsed());
    EXPECT_FALSE(settings.IsAeroUsed());
    EXPECT_FALSE(settings.IsAnimationsDisabled());
    EXPECT_TRUE(settings.IsVideoCodecUsed());

    const auto copy = settings.Copy();
    EXPECT_TRUE(settings.IsEqualTo(copy.get()));
    copy->SetMode(3);
    copy->SetBitsPerPixel(32);
    EXPECT_TRUE(copy->IsCustomMode());
    EXPECT_TRUE(settings.IsAutoMode()) << "the copy is independent";
    EXPECT_FALSE(settings.IsEqualTo(copy.get()));
    EXPECT_FALSE(settings.IsEqualTo(nullptr));

    klshared::TQualitySettingsStruct zeros;
    zeros = {0, 0, 0, false, false, false, false, false};
    EXPECT_TRUE(DisplayQualitySettings(zeros).IsEqualTo(nullptr));

    struct Mode
    {
        std::uint32_t mode;
        bool automatic, quality, speed, custom;
    };
    for (const Mode& each : {Mode{0, true, false, false, false}, Mode{1, false, true, false, false},
                             Mode{2, false, false, true, false}, Mode{3, false, false, false, true},
                             Mode{4, false, false, false, false}})
    {
        settings.SetMode(each.mode);
        EXPECT_EQ(settings.IsAutoMode(), each.automatic) << each.mode;
        EXPECT_EQ(settings.IsQualityMode(), each.quality) << each.mode;
        EXPECT_EQ(settings.IsSpeedMode(), each.speed) << each.mode;
        EXPECT_EQ(settings.IsCustomMode(), each.custom) << each.mode;
    }
}

// Replacing the record announces every field and the mode predicates; a
// mode change its predicates; a field only itself, also when unchanged.
TEST(DisplayQualitySettingsTest, ChangesAnnounceEveryAffectedKey)
{
    DisplayQualitySettings settings;
    EXPECT_EQ(
        Keys(settings, [&] { settings.SetQualitySettings({}); }),
        (std::vector<std::string>{"qualitySettings", "bitsPerPixel", "quality", "wallpaperRemoved",
                                  "hooksUsed", "aeroUsed", "animationsDisabled", "videoCodecUsed",
                                  "mode", "autoMode", "qualityMode", "speedMode", "customMode"}));
    EXPECT_EQ(
        Keys(settings, [&] { settings.SetMode(2); }),
        (std::vector<std::string>{"mode", "autoMode", "qualityMode", "speedMode", "customMode"}));
    EXPECT_EQ(Keys(settings, [&] { settings.SetWallpaperRemoved(true); }),
              (std::vector<std::string>{"wallpaperRemoved"}));
    EXPECT_EQ(Keys(settings, [&] { settings.SetQuality(95); }),
              (std::vector<std::string>{"quality"}));
}

TEST(DisplayQualitySettingsTest, ColourDepthChoicesAndTheQualityControl)
{
    struct Case
    {
        std::uint32_t bitsPerPixel;
        std::uint32_t choice;
        std::optional<bool> qualityUsable;
    };
    for (const Case& each :
         {Case{4, 0, false}, Case{8, 1, false}, Case{16, 2, true}, Case{32, 3, true},
          Case{24, 24, std::nullopt}, Case{0, 0, std::nullopt}})
    {
        EXPECT_EQ(BitsPerPixelToChoice(each.bitsPerPixel), each.choice) << each.bitsPerPixel;
        EXPECT_EQ(BitsPerPixelEnablesQuality(each.bitsPerPixel), each.qualityUsable)
            << each.bitsPerPixel;
    }
    for (std::uint32_t choice : {0u, 1u, 2u, 3u})
    {
        EXPECT_EQ(BitsPerPixelToChoice(ChoiceToBitsPerPixel(choice)), choice);
    }
    EXPECT_EQ(ChoiceToBitsPerPixel(7), 7u);
}

struct PostedCount
{
    PostedCount()
        : id(NotificationCenter::DefaultCenter().AddObserver(
              kQualitySettingsChangedNotification, [this](const Notification&) { ++count; }))
    {
    }
    ~PostedCount() { NotificationCenter::DefaultCenter().RemoveObserver(id); }
    int count = 0;
    NotificationCenter::ObserverId id;
};

// The dialog edits its own copy; the Windows options and the window height
// follow the partner's system; the quality field only takes a value at 16
// and 32 bits per pixel; OK announces the change only from a plain window.
TEST(CustomSettingsControllerTest, EditsACopyAndFitsThePartnersSystem)
{
    DisplayQualitySettings given;
    const auto dialog = std::make_shared<CustomSettingsController>();
    dialog->SetDisplayQualitySettings(given);
    dialog->AwakeFromNib();
    const auto& window = dialog->GetWindow();
    EXPECT_EQ(window->GetFrame().height, CustomSettingsController::kHeightWithoutWindowsOptions);
    EXPECT_EQ(window->GetFrame().width, CustomSettingsController::kWidth);
    const klplatform::WindowFrame screen = klplatform::MainScreenFrame();
    EXPECT_DOUBLE_EQ(window->GetFrame().x,
                     screen.x + (screen.width - window->GetFrame().width) / 2);
    EXPECT_EQ(window->GetLabel("Use hooks"), std::nullopt) << "only for a Windows partner";
    EXPECT_FALSE(window->GetContentView()->PressText("Use hooks"));

    EXPECT_TRUE(window->EditTextField("Quality", "50"));
    EXPECT_EQ(dialog->GetDisplayQualitySettings()->Quality(), 80u) << "8 bits: no quality";
    EXPECT_EQ(window->GetLabel("Quality"), "80 % (disabled)");
    EXPECT_TRUE(window->EditTextField("Colours", "3"));
    EXPECT_TRUE(window->EditTextField("Quality", "50"));
    EXPECT_TRUE(window->EditTextField("Quality", "101"));
    EXPECT_TRUE(window->EditTextField("Colours", "9"));
    EXPECT_TRUE(window->PrintsLine("[x] Video codec"));
    EXPECT_TRUE(window->GetContentView()->PressText("Video codec"));
    EXPECT_TRUE(window->PrintsLine("[ ] Video codec"));
    const auto& edited = *dialog->GetDisplayQualitySettings();
    EXPECT_EQ(edited.BitsPerPixel(), 32u);
    EXPECT_EQ(edited.Quality(), 50u);
    EXPECT_FALSE(edited.IsVideoCodecUsed());
    EXPECT_EQ(window->GetLabel("Colours"), "3 (32 bits per pixel)");
    EXPECT_TRUE(given.IsVideoCodecUsed()) << "the given settings stay as they were";

    const auto windows = std::make_shared<CustomSettingsController>();
    windows->SetRemoteWindows(true);
    windows->AwakeFromNib();
    EXPECT_EQ(windows->GetWindow()->GetFrame().height, CustomSettingsController::kHeight);
    EXPECT_TRUE(windows->GetWindow()->GetContentView()->PressText("Use hooks"));
    EXPECT_FALSE(windows->GetDisplayQualitySettings()->IsHooksUsed());

    PostedCount posted;
    dialog->ShowWindow();
    EXPECT_TRUE(window->Press("OK"));
    EXPECT_EQ(posted.count, 1);
    EXPECT_FALSE(window->IsVisible());

    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    MessageBoxEnvironment::Set({main.loop.get(), nullptr});
    int code = -1;
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
    main.RunWith(
        [&]
        {
            main.loop->Post([&dialog] { dialog->GetWindow()->Press("OK"); });
            code = dialog->RunModal();
            main.loop->Stop(0);
        });
    SetMainThreadCall(nullptr);
    MessageBoxEnvironment::Set({});
    EXPECT_EQ(code, DialogBaseWindowController::kCodeOK);
    EXPECT_EQ(posted.count, 1) << "a modal run announces nothing";
}

}  // namespace
}  // namespace klgui
