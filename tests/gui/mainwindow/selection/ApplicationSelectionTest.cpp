/*
 * Tests picking an application to share by pointing at its windows through one overlay per screen.
 * A mouse move on an overlay looks up the window beneath it and frames that application's windows;
 * a click stores the process id in the user defaults and ends the picking on all screens. After
 * that, frames change only through update notifications, which reach the views when the test runs
 * the next task of its loop. The window lists use window-server coordinates with y growing
 * downwards, while overlays and their drawing have y growing upwards, so the helpers and expected
 * frames convert between the two. The last tests check the reduction of nested rectangles and the
 * parser for rectangle texts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/selection/ApplicationSelection.h"
#include "gui/mainwindow/selection/ApplicationSelectionController.h"
#include "gui/mainwindow/selection/ApplicationSelectionView.h"
#include "gui/mainwindow/selection/RectText.h"
#include "platform/application/desktop/Displays.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/OnScreenWindows.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/PrivateTemporaryRoot.h"
#include "tests/support/QueueExecutor.h"

namespace klgui
{
namespace
{

using namespace std::chrono_literals;
using Center = klplatform::DistributedNotificationCenter;
using klplatform::WindowFrame;

constexpr std::int32_t kNotes = 4242;
constexpr std::int32_t kMail = 5151;
// Used to turn y over between the two coordinate systems. SetUp() stops the test if the main
// screen has another height, as every converted point would then be off.
constexpr double kScreenHeight = 900;

// Two displays, other applications' windows on the first (window-server
// coordinates), and a selection over both, with the notification center of
// the user's processes on a loop the test runs.
class ApplicationSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        ASSERT_EQ(klplatform::MainScreenFrame().height, kScreenHeight);
        // The second display adjoins the first on its right, so its overlay starts at x 1440.
        klplatform::SetOnlineDisplays(
            {klplatform::MainScreenFrame(), {klplatform::MainScreenFrame().width, 0, 1280, 800}});
        klplatform::ClearForeignWindows();
        klplatform::AddForeignWindow(kMail, "Mail", {600, 100, 300, 300});
        klplatform::AddForeignWindow(kNotes, "Notes", {100, 100, 400, 300});
        // Lies wholly inside the other Notes window, so pointing at Notes has to reduce two
        // rectangles to one frame.
        klplatform::AddForeignWindow(kNotes, "Notes", {150, 150, 100, 100});
        klplatform::AddForeignWindow(1, "Window Server", {0, 0, 1440, 22});
        int error = 0;
        m_folder = Center::DefaultFolder(error);
        // Deliveries are handed to m_loop, so an update touches the views only while the test runs
        // that loop.
        m_center = Center::Create(m_folder, m_loop.Executor(), error);
        ASSERT_NE(m_center, nullptr) << error;
        // What the selection and its windows print is swallowed until TearDown(), which fetches
        // the capture and discards it.
        testing::internal::CaptureStdout();
        selection = std::make_unique<ApplicationSelection>(m_center);
    }
    void TearDown() override
    {
        // Destroyed before the capture ends and while the center and the displays still exist, so
        // nothing it does on closing reaches the test's output or a changed setup.
        selection.reset();
        testing::internal::GetCapturedStdout();
        klplatform::ClearForeignWindows();
        klplatform::SetOnlineDisplays({});
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    }

    std::int64_t PickedPID()
    {
        // 0 means that no application is picked.
        return ::KLUserDefaults::GetKLUserDefaults()->IntegerForKey(L"ApplicationSelectionPID");
    }
    std::shared_ptr<ApplicationSelectionView> View(std::size_t screen)
    {
        // at() throws for a screen without a controller, so a wrong index fails the test instead
        // of reading past the array.
        return selection->GetAppSelConArray().at(screen)->GetView();
    }
    std::string OverlayNumber(std::size_t screen)
    {
        return std::to_string(View(screen)->GetWindow()->GetNumber());
    }
    // A point of the window server's coordinates on the first screen, as
    // the "move" line of its overlay gives it.
    bool MoveTo(double x, double y)
    {
        // Turns y over for the overlay: window-server y 200 becomes 900 - 200 = 700. x needs no
        // change because the first screen starts at 0.
        return klplatform::HandleWindowCommandLine("move " + OverlayNumber(0) + " " +
                                                   std::to_string(x) + " " +
                                                   std::to_string(kScreenHeight - y))
            .acted;
    }
    bool ClickAt(double x, double y)
    {
        // Gives false when the overlay doesn't take the click, which is how the first test sees
        // that a finished pick lets the mouse through.
        return klplatform::HandleWindowCommandLine("click " + OverlayNumber(0) + " " +
                                                   std::to_string(x) + " " +
                                                   std::to_string(kScreenHeight - y))
            .acted;
    }
    void PostUpdate(const std::string& payload)
    {
        int error = 0;
        ASSERT_TRUE(
            Center::Post(m_folder, ApplicationSelectionView::kUpdateNotification, payload, error));
        // Posting alone changes nothing in the views. This runs the one delivery, waiting at most
        // five seconds for it to arrive.
        ASSERT_TRUE(m_loop.RunNext(5s));
    }

    kltest::GuiSettingsFixture settings;
    kltest::PrivateTemporaryRoot m_root;
    kltest::QueueExecutor m_loop;
    std::string m_folder;
    std::shared_ptr<Center> m_center;
    std::unique_ptr<ApplicationSelection> selection;
};

TEST_F(ApplicationSelectionTest, PointingFramesTheApplicationAndAClickPicksItOnEveryScreen)
{
    ASSERT_EQ(selection->GetAppSelConArray().size(), 2u);
    selection->Start();
    const auto first = View(0);
    const auto second = View(1);
    EXPECT_EQ(first->GetWindow()->GetFrame(), klplatform::MainScreenFrame());
    EXPECT_EQ(second->GetWindow()->GetFrame(), (WindowFrame{1440, 0, 1280, 800}));
    EXPECT_TRUE(first->GetWindow()->IsVisible());
    EXPECT_EQ(first->PrintedLine()->second, "selecting, \"Select an application\"");
    // A window of this program below the overlays, over part of Mail.
    const auto own = klplatform::HeadlessWindow::Create("Own window");
    // Frames here start at the bottom left, so y = 900 - 200 - 50 = 650 is window-server y 200 to
    // 250. The window covers x 800 to 850 of Mail, and the point (820, 220) hits it first.
    own->SetFrame({800, kScreenHeight - 200 - 50, 50, 50});
    own->Show();

    struct Case
    {
        const char* name;
        double x;
        double y;
        std::int32_t pid;
        std::string appName;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        // The inner window of Notes lies in the outer: one frame.
        {"inner window of Notes", 200, 200, kNotes, "Notes", {"{{100, 100}, {400, 300}}"}},
        {"outer window of Notes", 450, 350, kNotes, "Notes", {"{{100, 100}, {400, 300}}"}},
        {"Mail", 700, 300, kMail, "Mail", {"{{600, 100}, {300, 300}}"}},
        {"the menu bar of the window server", 300, 10, 0, "", {}},
        {"this program's own window", 820, 220, 0, "", {}},
        {"the bare desktop", 1000, 700, 0, "", {}},
    };
    // The moves follow one another without a reset, so the rows with pid 0 after Mail also show
    // that the earlier name and frames are cleared.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MoveTo(c.x, c.y));
        EXPECT_EQ(first->GetAppPID(), c.pid);
        EXPECT_EQ(first->GetAppName(), c.appName);
        EXPECT_EQ(first->GetAppRects(), c.frames);
    }
    own->Hide();

    // Framed: dimmed, the window cut out at its place in the overlay, the
    // name across it.
    ASSERT_TRUE(MoveTo(200, 200));
    const auto drawing = first->DrawRect();
    EXPECT_TRUE(drawing.dimmed);
    ASSERT_EQ(drawing.frames.size(), 1u);
    // The frame is kept in window-server coordinates but drawn in the overlay's: top 100 and
    // height 300 give a bottom edge of 900 - 100 - 300 = 500.
    EXPECT_EQ(drawing.frames[0], (WindowFrame{100, kScreenHeight - 100 - 300, 400, 300}));
    ASSERT_TRUE(drawing.text);
    EXPECT_EQ(drawing.text->first, L"Click to share Notes");
    EXPECT_EQ(first->PrintedLine()->second,
              "selecting, dimmed, frames {{100, 100}, {400, 300}}, \"Click to share Notes\"");
    EXPECT_TRUE(first->IsPointingHandShown());

    // Leaving the overlay clears the frames and the name.
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("move " + OverlayNumber(0) + " -5 -5"));
    EXPECT_TRUE(first->GetAppRects().empty());
    EXPECT_EQ(first->GetAppName(), "");
    EXPECT_FALSE(first->IsPointingHandShown());

    // The pick ends the picking on both screens.
    ASSERT_TRUE(MoveTo(200, 200));
    ASSERT_TRUE(ClickAt(200, 200));
    EXPECT_EQ(PickedPID(), kNotes);
    // The click went to the first overlay only; the second must follow, or the other screen would
    // stay dimmed and keep catching the mouse.
    for (const auto& view : {first, second})
    {
        EXPECT_FALSE(view->IsSelecting());
        EXPECT_TRUE(view->IgnoresMouseEvents());
        EXPECT_EQ(view->GetBackgroundOpacity(), 0);
    }
    EXPECT_EQ(first->PrintedLine()->second, "picked, frames {{100, 100}, {400, 300}}");
    // Picked: the mouse changes nothing.
    ASSERT_TRUE(MoveTo(700, 300));
    EXPECT_EQ(first->GetAppPID(), kNotes);
    EXPECT_FALSE(ClickAt(700, 300));

    // The picked application's windows move, as another process reports.
    PostUpdate(R"({"com.kolmarinth.applicationSelectionUpdate":
                   ["{{120, 90}, {400, 300}}", "{{130, 100}, {10, 10}}", "nonsense", 7]})");
    // Four entries come in and one remains: {{130, 100}, {10, 10}} lies inside the first
    // rectangle, and the text and the number are no rectangles. One bad entry doesn't void the
    // rest.
    for (const auto& view : {first, second})
    {
        EXPECT_EQ(view->GetAppRects(), std::vector<std::string>{"{{120, 90}, {400, 300}}"});
    }
    // Without the entry nothing changes.
    for (const std::string payload :
         {"{}", R"({"com.kolmarinth.applicationSelectionUpdate": 5})", "[1]", "not json"})
    {
        SCOPED_TRACE(payload);
        PostUpdate(payload);
        EXPECT_EQ(first->GetAppRects(), std::vector<std::string>{"{{120, 90}, {400, 300}}"});
    }

    // Stopped: no pick, the overlays closed; started again, picking anew.
    selection->Stop();
    // Stopping also withdraws the pick, so a reader of the setting doesn't go on sharing an
    // application after the end.
    EXPECT_EQ(PickedPID(), 0);
    EXPECT_FALSE(first->GetWindow()->IsVisible());
    selection->Start();
    EXPECT_TRUE(first->IsSelecting());
    EXPECT_TRUE(second->IsSelecting());
    EXPECT_EQ(first->GetBackgroundOpacity(), 0.1);
}

TEST_F(ApplicationSelectionTest, EachScreenHasAnOverlayKeptOutOfTheCaptureWhileShown)
{
    // Reads the setting that names the windows to leave out of the capture. A property of another
    // kind counts as an empty list, which covers the time before anything is written.
    const auto listed = [this]
    {
        const auto value = settings.Settings().GetPropertyValue(L"GrabExcludeWindowNrList");
        return value.Kind() == klhelper::PropertyKindIntVector ? boost::get<std::vector<int>>(value)
                                                               : std::vector<int>{};
    };
    const std::vector<WindowFrame> screens = {klplatform::MainScreenFrame(),
                                              {klplatform::MainScreenFrame().width, 0, 1280, 800}};
    ASSERT_EQ(selection->GetAppSelConArray().size(), screens.size());
    std::vector<int> numbers;
    for (std::size_t i = 0; i < screens.size(); ++i)
    {
        const auto window = View(i)->GetWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->GetFrame(), screens[i]);
        // The view's frame is relative to its window and starts at 0, 0 on both screens; only the
        // window's frame carries the position of the display.
        EXPECT_EQ(View(i)->GetFrame(), (WindowFrame{0, 0, screens[i].width, screens[i].height}));
        EXPECT_EQ(window->GetLevel(), ApplicationSelectionController::kFloatingWindowLevel);
        const klplatform::WindowAppearance appearance = window->GetAppearance();
        EXPECT_TRUE(appearance.borderless);
        EXPECT_FALSE(appearance.opaque);
        EXPECT_FALSE(appearance.hasShadow);
        // It stays where it is when the user switches spaces.
        EXPECT_TRUE(appearance.onAllSpaces);
        EXPECT_EQ(appearance.backgroundAlpha, 0.1);
        EXPECT_EQ(appearance.Describe(),
                  "borderless, see-through, white 0.1, no shadow, on all spaces");
        numbers.push_back(static_cast<int>(window->GetNumber()));
    }
    // Listed once shown, not when made.
    EXPECT_TRUE(listed().empty());
    selection->Start();
    EXPECT_EQ(listed(), numbers);
    selection->Stop();
    // Stop() hides the overlays but their numbers stay listed; they are taken out when the
    // selection is destroyed.
    EXPECT_EQ(listed(), numbers);
    selection.reset();
    EXPECT_TRUE(listed().empty());
}

TEST_F(ApplicationSelectionTest, AClickWhereNoOtherApplicationLiesPicksNothingAndEndsPicking)
{
    selection->Start();
    ::KLUserDefaults::GetKLUserDefaults()->SetInteger(99, L"ApplicationSelectionPID");
    ASSERT_TRUE(MoveTo(1000, 700));
    ASSERT_TRUE(ClickAt(1000, 700));
    EXPECT_EQ(PickedPID(), 0);
    EXPECT_FALSE(View(0)->IsSelecting());
    EXPECT_FALSE(View(1)->IsSelecting());
    EXPECT_EQ(View(0)->PrintedLine()->second, "picked");
}

TEST(ApplicationSelectionRectsTest, RectanglesInsideAnotherOfTheListAreFramedOnce)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> kept;
    };
    // A rectangle is dropped when a different one contains it, shared edges included, whichever
    // comes first. Equal rectangles don't remove each other, or both would vanish; partly
    // overlapping ones both stay.
    const Case cases[] = {
        {"nested", {"{{0, 0}, {100, 100}}", "{{10, 10}, {20, 20}}"}, {"{{0, 0}, {100, 100}}"}},
        {"nested, inner first",
         {"{{10, 10}, {20, 20}}", "{{0, 0}, {100, 100}}"},
         {"{{0, 0}, {100, 100}}"}},
        {"equal",
         {"{{5, 5}, {50, 50}}", "{{5, 5}, {50, 50}}"},
         {"{{5, 5}, {50, 50}}", "{{5, 5}, {50, 50}}"}},
        {"overlapping",
         {"{{0, 0}, {50, 50}}", "{{25, 25}, {50, 50}}"},
         {"{{0, 0}, {50, 50}}", "{{25, 25}, {50, 50}}"}},
        {"edge touching inside",
         {"{{0, 0}, {50, 50}}", "{{0, 0}, {50, 10}}"},
         {"{{0, 0}, {50, 50}}"}},
        {"not a rectangle", {"{{0, 0}, {50}}", "{{1, 1}, {2, 2}}"}, {"{{1, 1}, {2, 2}}"}},
        {"none", {}, {}},
    };
    // One view serves all rows, so each call must replace the list of the row before. The last row
    // shows that an empty list clears it.
    ApplicationSelectionView view({0, 0, 100, 100});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        view.ReplaceAppRects(c.given);
        EXPECT_EQ(view.GetAppRects(), c.kept);
    }
}

TEST(ApplicationSelectionRectsTest, RectangleTextsReadOnlyTheirOwnShape)
{
    EXPECT_EQ(StringFromRect({10, 20.5, 300, 0}), "{{10, 20.5}, {300, 0}}");
    struct Case
    {
        std::string text;
        std::optional<WindowFrame> rect;
    };
    // The whole text has to match, with free spacing and exponents allowed: 2e1 reads as 20.
    // Origins may be negative, sizes may not. Trailing text, an unclosed brace, nan, an exponent
    // without digits and a number too large for a double, such as 1e999, all give no rectangle.
    const std::vector<Case> cases = {
        {"{{10, 20}, {300, 200}}", WindowFrame{10, 20, 300, 200}},
        {" { {-1.5,2e1} , {3,4} } ", WindowFrame{-1.5, 20, 3, 4}},
        {"{{1, 2}, {3, 4}} x", std::nullopt},
        {"{{1, 2}, {3, -4}}", std::nullopt},
        {"{{1, 2}, {3, 4}", std::nullopt},
        {"{{1, 2}, {3, 1e999}}", std::nullopt},
        {"{{1, 2}, {3, 4e}}", std::nullopt},
        {"{{nan, 2}, {3, 4}}", std::nullopt},
        {"{{., 2}, {3, 4}}", std::nullopt},
        {"", std::nullopt},
        {"{", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RectFromString(c.text), c.rect);
    }
}

}  // namespace
}  // namespace klgui
