#include "gui/server/panel/CMarkerOSX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "gui/server/ServerMainThread.h"
#include "gui/server/panel/MarkerController.h"
#include "platform/application/desktop/Displays.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/QueueExecutor.h"

namespace kltest
{
namespace
{

using std::chrono::milliseconds;

class MarkerTest : public ::testing::Test
{
protected:
    MarkerTest()
    {
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        klgui::SetServerMainThreadPoster(mainThread.Executor());
        klgui::CMarkerOSX::SetTimerSource(timers);
        marker = std::make_shared<klgui::CMarkerOSX>();
    }
    ~MarkerTest() override
    {
        marker.reset();
        mainThread.RunAll();
        klgui::CMarkerOSX::SetTimerSource(nullptr);
        klgui::SetServerMainThreadPoster(nullptr);
        klplatform::SetOnlineDisplays({});
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    }

    const std::shared_ptr<klplatform::HeadlessWindow>& Window() const
    {
        return marker->GetController()->GetWindow();
    }
    // The window's top left corner (Cocoa coordinates, y upwards).
    std::pair<double, double> TopLeft() const
    {
        const auto frame = Window()->GetFrame();
        return {frame.x, frame.y + frame.height};
    }

    GuiSettingsFixture settings;
    QueueExecutor mainThread;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<klgui::CMarkerOSX> marker;
};

TEST_F(MarkerTest, AMoveSitsLeftOfAndAboveThePointAndOnlyOneMoveIsQueued)
{
    settings.Set(klshared::UserSettingsKeys::Current_Monitor, 7);  // no such display
    EXPECT_FALSE(Window()->IsVisible());

    marker->MoveTo(300, 200);
    marker->MoveTo(10, 10);  // dropped: the first is still queued
    EXPECT_EQ(marker->GetController()->GetQueuedMoves(), 1);
    EXPECT_FALSE(Window()->IsVisible());
    mainThread.RunAll();

    EXPECT_TRUE(Window()->IsVisible());
    EXPECT_EQ(TopLeft(), std::make_pair(275.0, 222.0));
    EXPECT_EQ(marker->GetController()->GetQueuedMoves(), 0);

    marker->MoveTo(50, 60);
    mainThread.RunAll();
    EXPECT_EQ(TopLeft(), std::make_pair(25.0, 82.0));
}

TEST_F(MarkerTest, TheSelectedDisplayTurnsTheDistanceFromTheTopUpwards)
{
    klplatform::SetOnlineDisplays({{0, 0, 1440, 900.5}, {1440, 0, 1024, 600.75}});
    struct Case
    {
        int monitor;
        double expectedY;
    };
    // trunc(H_main - H_sel) + trunc(H_sel) - y, or y unchanged past the list.
    const std::vector<Case> cases = {{0, 900 - 100}, {1, 299 + 600 - 100}, {2, 100}, {-1, 100}};
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.monitor);
        settings.Set(klshared::UserSettingsKeys::Current_Monitor, each.monitor);
        EXPECT_EQ(klgui::CMarkerOSX::FlippedY(100), each.expectedY);
    }
}

TEST_F(MarkerTest, HideAfterHidesOnceTheDelayPassedAndALaterCallRestartsIt)
{
    marker->MoveTo(100, 100);
    marker->HideAfter(1500);
    mainThread.RunAll();
    timers->Advance(milliseconds(1499));
    EXPECT_TRUE(Window()->IsVisible());
    timers->Advance(milliseconds(1));
    EXPECT_FALSE(Window()->IsVisible());

    marker->SetHidden(false);
    marker->HideAfter(1500);
    mainThread.RunAll();
    timers->Advance(milliseconds(1000));
    marker->HideAfter(1500);
    mainThread.RunAll();
    EXPECT_EQ(timers->Pending(), 1u);
    timers->Advance(milliseconds(1000));
    EXPECT_TRUE(Window()->IsVisible());
    timers->Advance(milliseconds(500));
    EXPECT_FALSE(Window()->IsVisible());
}

TEST_F(MarkerTest, TheTextIsShownAndTheWindowFitsItKeepingItsTopLeft)
{
    marker->MoveTo(100, 100);
    mainThread.RunAll();
    const auto before = TopLeft();
    marker->SetText(L"Ann Example");
    EXPECT_FALSE(Window()->GetLabel("Text").value_or("").size());  // queued
    mainThread.RunAll();
    EXPECT_EQ(Window()->GetLabel("Text"), "Ann Example");
    EXPECT_EQ(Window()->GetFrame().width, 11 * klplatform::TextMetrics::kCharacterWidth);
    EXPECT_EQ(TopLeft(), before);
}

TEST_F(MarkerTest, SetHiddenActsAtOnceInTheCallingThread)
{
    marker->SetHidden(false);
    EXPECT_TRUE(Window()->IsVisible());
    marker->SetHidden(true);
    EXPECT_FALSE(Window()->IsVisible());
}

TEST_F(MarkerTest, AMarkerThatGoesCancelsItsTimer)
{
    marker->HideAfter(1000);
    mainThread.RunAll();
    EXPECT_EQ(timers->Pending(), 1u);
    marker.reset();
    EXPECT_EQ(timers->Pending(), 0u);
    timers->Advance(milliseconds(2000));
}

}  // namespace
}  // namespace kltest
