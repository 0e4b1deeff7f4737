#include "gui/widgets/control/BaseControlWindowController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/control/BaseControlMediating.h"
#include "gui/widgets/control/ControlPanelLayout.h"
#include "platform/application/desktop/Displays.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/menus/WindowsMenu.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace kltest
{
namespace
{

using klgui::BaseControlWindowController;
using klplatform::WindowFrame;
using Boxes = std::vector<std::shared_ptr<klgui::WidgetBaseViewController>>;

constexpr double kHeader = klgui::WidgetBaseViewController::kHeaderHeight;
constexpr double kAllowance = klgui::controlpanel::kHeightAllowance;
// The main screen of these tests, less its menu bar.
constexpr double kScreenWidth = 1440;
constexpr double kScreenHeight = 900;
constexpr double kVisibleTop = kScreenHeight - 22;

// A widget's box with a content of the given height; it counts how often an
// arrangement laid it out.
class CountingBox : public klgui::WidgetBaseViewController
{
public:
    CountingBox(double contentHeight, bool expanded)
        : WidgetBaseViewController("CountingBox", {}, false, expanded,
                                   CSize{255, static_cast<std::int32_t>(contentHeight)})
    {
    }
    void UpdateWidgetSize() override { ++layouts; }

    int layouts = 0;
};

class RecordingMediator : public klgui::BaseControlMediating
{
public:
    void FooterLinkClicked() override { ++footerLinks; }
    void CloseAllConnections() override { ++closes; }
    void WidgetDropped(const std::shared_ptr<klgui::KLWidgetMediator>&) override { ++drops; }
    void ControlMenuSelected(int identifier) override { menuChoices.push_back(identifier); }
    void ControlButtonSelected(int buttonType) override { buttons.push_back(buttonType); }
    std::vector<klgui::ControlMenuItem> ControlMenuItems() override { return items; }

    int footerLinks = 0;
    int closes = 0;
    int drops = 0;
    std::vector<int> menuChoices;
    std::vector<int> buttons;
    std::vector<klgui::ControlMenuItem> items;
};

class BaseControlWindowControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedScreen = klplatform::MainScreenFrame();
        klplatform::SetMainScreenSize(kScreenWidth, kScreenHeight);
        controller = BaseControlWindowController::Create(mediator, "Session control", timers);
        window = controller->GetWindow();
        Arrange();
    }

    void TearDown() override
    {
        controller->CloseControl();
        controller.reset();
        klplatform::SetOnlineDisplays({});
        klplatform::SetMainScreenSize(m_savedScreen.width, m_savedScreen.height);
    }

    std::shared_ptr<CountingBox> MakeBox(double contentHeight, bool expanded = true)
    {
        return std::make_shared<CountingBox>(contentHeight, expanded);
    }

    std::shared_ptr<CountingBox> AddBox(double contentHeight, bool expanded = true)
    {
        auto box = MakeBox(contentHeight, expanded);
        controller->AddWidget(box);
        return box;
    }

    // The arrangements that are due run.
    void Arrange() { timers->Advance(std::chrono::milliseconds(0)); }

    // The box's frame in the panel's window.
    static WindowFrame FrameOf(const std::shared_ptr<CountingBox>& box)
    {
        return box->GetWidgetWindow()->GetFrame();
    }

    // A point of the box, in points below the panel window's top, at
    // `fraction` of the box's height from its bottom.
    double PointIn(const std::shared_ptr<CountingBox>& box, double fraction) const
    {
        const WindowFrame frame = FrameOf(box);
        return window->GetFrame().height - (frame.y + frame.height * fraction);
    }

    std::vector<std::int64_t> NumbersOf(const std::vector<std::shared_ptr<CountingBox>>& boxes)
    {
        std::vector<std::int64_t> numbers;
        for (const auto& box : boxes)
        {
            numbers.push_back(box->GetWidgetWindow()->GetNumber());
        }
        return numbers;
    }

    Boxes Order(const std::vector<std::shared_ptr<CountingBox>>& boxes)
    {
        return Boxes(boxes.begin(), boxes.end());
    }

    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<RecordingMediator> mediator = std::make_shared<RecordingMediator>();
    std::shared_ptr<BaseControlWindowController> controller;
    std::shared_ptr<klplatform::HeadlessWindow> window;

private:
    WindowFrame m_savedScreen;
};

// The panel starts at the top-right corner of the screen; boxes stack from
// the top in list order, the window grows downwards with its top edge kept,
// and any number of changes before the timer fires cost one arrangement.
TEST_F(BaseControlWindowControllerTest, ChangesAreArrangedOnceWithTheBoxesStackedFromTheTop)
{
    EXPECT_EQ(window->GetFrame(),
              (WindowFrame{kScreenWidth - 281, kVisibleTop - kAllowance, 281, kAllowance}));

    const auto first = AddBox(100);
    const auto second = AddBox(40);
    EXPECT_EQ(timers->Pending(), 1u);
    EXPECT_EQ(window->GetFrame().height, kAllowance) << "arranged before the timer fired";
    Arrange();

    const double height = kAllowance + (100 + kHeader) + (40 + kHeader);
    EXPECT_EQ(window->GetFrame(),
              (WindowFrame{kScreenWidth - 281, kVisibleTop - height, 281, height}));
    EXPECT_EQ(FrameOf(first), (WindowFrame{26, 29 + 40 + kHeader, 255, 100 + kHeader}));
    EXPECT_EQ(FrameOf(second), (WindowFrame{26, 29, 255, 40 + kHeader}));
    EXPECT_EQ(window->GetDockedWindows(), NumbersOf({first, second}));
    EXPECT_EQ(first->layouts, 1);
    EXPECT_EQ(second->layouts, 1);

    // Both boxes collapse before the timer fires: one arrangement.
    second->SetExpanded(false);
    first->SetExpanded(false);
    EXPECT_EQ(timers->Pending(), 1u);
    Arrange();
    EXPECT_EQ(first->layouts, 2);
    EXPECT_EQ(second->layouts, 2);
    EXPECT_EQ(window->GetFrame().height, kAllowance + 2 * kHeader);
    EXPECT_EQ(window->GetFrame().y + window->GetFrame().height, kVisibleTop);
    EXPECT_EQ(FrameOf(first), (WindowFrame{26, 29 + kHeader, 255, kHeader}));

    // A box out of every panel changes size: nothing to arrange.
    second->DockInPanel(0);
    second->SetExpanded(true);
    EXPECT_EQ(timers->Pending(), 0u);
}

// A box added twice (in front, too) stays one entry with one height.
TEST_F(BaseControlWindowControllerTest, ABoxAddedTwiceKeepsOneEntryAndOneHeight)
{
    const auto box = AddBox(60);
    const auto other = AddBox(30);
    controller->AddWidget(box);
    controller->AddWidgetInFront(box);
    Arrange();

    EXPECT_EQ(controller->GetWidgetViews(), Order({box, other}));
    EXPECT_EQ(window->GetFrame().height, kAllowance + (60 + kHeader) + (30 + kHeader));
    EXPECT_EQ(window->GetDockedWindows(), NumbersOf({box, other}));
}

// Near the screen's bottom the panel moves up to it; once it would then
// reach above the top, the box expanded longest ago collapses instead, and
// the panel ends up fitting the screen.
TEST_F(BaseControlWindowControllerTest, AtTheScreenBottomTheBoxExpandedLongestAgoCollapses)
{
    klplatform::SetMainScreenSize(kScreenWidth, 600);
    const double visibleTop = 600 - 22;
    // The panel's top edge 300 points above the screen's bottom.
    window->SetFrame({1159, 300 - kAllowance, 281, kAllowance});
    const auto oldest = AddBox(100, false);
    const auto middle = AddBox(150, false);
    Arrange();
    oldest->SetExpanded(true);
    middle->SetExpanded(true);
    Arrange();
    // 425 points do not fit below the top edge: up to the screen's bottom.
    const double twoBoxes = kAllowance + (100 + kHeader) + (150 + kHeader);
    EXPECT_EQ(window->GetFrame(), (WindowFrame{1159, 0, 281, twoBoxes}));

    const auto newest = AddBox(200, false);
    newest->SetExpanded(true);
    Arrange();
    EXPECT_FALSE(oldest->IsExpanded());
    EXPECT_TRUE(middle->IsExpanded());
    EXPECT_TRUE(newest->IsExpanded());
    const double fitted = kAllowance + kHeader + (150 + kHeader) + (200 + kHeader);
    ASSERT_LE(fitted, visibleTop);
    EXPECT_EQ(window->GetFrame(), (WindowFrame{1159, 0, 281, fitted}));
    EXPECT_EQ(timers->Pending(), 0u);
}

// With nothing left to collapse the panel keeps its height past the top.
TEST_F(BaseControlWindowControllerTest, WithNothingExpandedThePanelReachesPastTheTop)
{
    klplatform::SetMainScreenSize(kScreenWidth, 150);
    window->SetFrame({1159, 0, 281, kAllowance});
    AddBox(10, false);
    AddBox(10, false);
    Arrange();
    EXPECT_EQ(window->GetFrame(), (WindowFrame{1159, 0, 281, kAllowance + 2 * kHeader}));
    EXPECT_EQ(timers->Pending(), 0u);
}

// The strip: minimised at the right edge of the panel's screen, 26 points
// wide, also through arrangements; restored to the same left edge.
TEST_F(BaseControlWindowControllerTest, MinimisingShrinksToTheStripAndRestoringReturns)
{
    controller->ShowWindow();
    const auto box = AddBox(50);
    Arrange();
    const WindowFrame moved{900, 400, 281, window->GetFrame().height};
    window->SetFrame(moved);

    const std::string panel = std::to_string(window->GetNumber());
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("press " + panel + " Minimise"));
    EXPECT_TRUE(controller->IsMinimized());
    EXPECT_EQ(window->GetFrame(), (WindowFrame{kScreenWidth - 26, 400, 26, moved.height}));

    // A box that grows while minimised keeps the strip at the edge.
    box->SetWidgetContentHeight(80);
    box->PostWidgetNotification(klgui::WidgetBaseViewController::kSizeChangedNotification);
    Arrange();
    const double grown = kAllowance + 80 + kHeader;
    EXPECT_EQ(window->GetFrame(),
              (WindowFrame{kScreenWidth - 26, 400 + moved.height - grown, 26, grown}));

    ASSERT_TRUE(klplatform::HandleWindowCommandLine("press " + panel + " Restore"));
    EXPECT_FALSE(controller->IsMinimized());
    EXPECT_EQ(window->GetFrame().x, 900);
    EXPECT_EQ(window->GetFrame().width, 281);
}

// The screens change while the panel is minimised: the strip goes to the
// right edge of its screen, or of the first one when its own is gone, at
// once; a restore puts the panel flush with that edge.
TEST_F(BaseControlWindowControllerTest, AScreenChangeWhileMinimisedMovesTheStrip)
{
    struct Case
    {
        const char* name;
        std::vector<WindowFrame> screensBefore;
        WindowFrame panelBefore;
        double stripBefore;
        // The change: the main screen's new size and the displays then.
        double mainWidth;
        double mainHeight;
        std::vector<WindowFrame> screensAfter;
        std::uint32_t flags;
        double stripAfter;
        double restoredX;
    };
    const Case cases[] = {
        {"second screen unplugged",
         {{0, 0, kScreenWidth, kScreenHeight}, {kScreenWidth, 0, 1920, 1080}},
         {2800, 500, 281, 200},
         kScreenWidth + 1920 - 26,
         kScreenWidth,
         kScreenHeight,
         {},
         klplatform::kDisplayRemoveFlag,
         kScreenWidth - 26,
         kScreenWidth - 281},
        {"main screen smaller",
         {},
         {1000, 500, 281, 200},
         kScreenWidth - 26,
         1280,
         800,
         {},
         klplatform::kDisplaySetModeFlag,
         1280 - 26,
         1280 - 281},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        klplatform::SetMainScreenSize(kScreenWidth, kScreenHeight);
        klplatform::SetOnlineDisplays(c.screensBefore);
        window->SetFrame(c.panelBefore);

        // A change while the panel is not minimised moves nothing.
        klplatform::RaiseDisplayReconfiguration(1, klplatform::kDisplaySetModeFlag);
        Arrange();
        EXPECT_EQ(window->GetFrame(), c.panelBefore);

        controller->SetMinimized(true);
        EXPECT_EQ(window->GetFrame().x, c.stripBefore);

        klplatform::SetMainScreenSize(c.mainWidth, c.mainHeight);
        klplatform::SetOnlineDisplays(c.screensAfter);
        // The begin phase of a reconfiguration moves nothing yet.
        klplatform::RaiseDisplayReconfiguration(2, klplatform::kDisplayBeginConfigurationFlag);
        Arrange();
        EXPECT_EQ(window->GetFrame().x, c.stripBefore);
        klplatform::RaiseDisplayReconfiguration(2, c.flags);
        Arrange();
        EXPECT_EQ(window->GetFrame(),
                  (WindowFrame{c.stripAfter, c.panelBefore.y, 26, c.panelBefore.height}));

        controller->SetMinimized(false);
        EXPECT_EQ(window->GetFrame(),
                  (WindowFrame{c.restoredX, c.panelBefore.y, 281, c.panelBefore.height}));
    }
}

// A box dropped onto the upper half of another goes before it, onto the
// lower half after it, whether it comes from above or below; on empty space
// it keeps its place; over itself nothing happens. A box shown in a window
// of its own docks again where it is dropped.
TEST_F(BaseControlWindowControllerTest, DropsGoBeforeOrAfterTheBoxUnderThePoint)
{
    const auto a = MakeBox(100);
    const auto b = MakeBox(60);
    const auto c = MakeBox(40);
    const std::vector<std::shared_ptr<CountingBox>> all = {a, b, c};
    struct Case
    {
        const char* name;
        std::shared_ptr<CountingBox> dropped;
        // The box under the point (none: the header) and where in it.
        std::shared_ptr<CountingBox> onto;
        double fraction;
        bool standalone;
        bool accepted;
        std::vector<std::shared_ptr<CountingBox>> order;
    };
    const Case cases[] = {
        {"from below onto the upper half", c, a, 0.75, false, true, {c, a, b}},
        {"from below onto the lower half", c, a, 0.25, false, true, {a, c, b}},
        {"from above onto the lower half", a, b, 0.25, false, true, {b, a, c}},
        {"from above onto the upper half", a, c, 0.75, false, true, {b, a, c}},
        {"from above onto the last's lower half", a, c, 0.25, false, true, {b, c, a}},
        {"onto empty space", b, nullptr, 0, false, true, {a, b, c}},
        {"over itself", c, c, 0.25, false, false, {a, b, c}},
        {"a standalone box back in", c, a, 0.75, true, true, {c, a, b}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        controller->SetWidgetViews(Order(all));
        for (const auto& box : all)
        {
            controller->UnhideWidget(box);
        }
        Arrange();
        const double y = test.onto ? PointIn(test.onto, test.fraction) : 10;
        if (test.standalone)
        {
            test.dropped->DockInPanel(0);
        }
        const int dropsBefore = mediator->drops;

        EXPECT_EQ(window->Drop(test.dropped->GetWidgetWindow()->GetNumber(), y), test.accepted);
        Arrange();
        EXPECT_EQ(controller->GetWidgetViews(), Order(test.order));
        EXPECT_EQ(window->GetDockedWindows(), NumbersOf(test.order));
        EXPECT_EQ(mediator->drops, dropsBefore + (test.accepted ? 1 : 0));
        EXPECT_EQ(test.dropped->GetWidgetWindow()->GetDockPanel(), window->GetNumber());
    }
    // A window that is no box of the panel is refused.
    const auto stranger = MakeBox(10);
    EXPECT_FALSE(window->Drop(stranger->GetWidgetWindow()->GetNumber(), 10));
}

// Sorting by an order: boxes it names first, the others after them in their
// order; the current order asks for no arrangement.
TEST_F(BaseControlWindowControllerTest, SortingFollowsTheOrderAndTheSameOrderArrangesNothing)
{
    const auto a = AddBox(10);
    const auto b = AddBox(20);
    const auto c = AddBox(30);
    Arrange();

    controller->SortWidgetsWithOrder(Order({a, b, c}));
    EXPECT_EQ(timers->Pending(), 0u);

    controller->SortWidgetsWithOrder(Order({c}));
    EXPECT_EQ(controller->GetWidgetViews(), Order({c, a, b}));
    Arrange();
    EXPECT_EQ(window->GetDockedWindows(), NumbersOf({c, a, b}));
    EXPECT_GT(FrameOf(c).y, FrameOf(a).y);
}

// Hidden boxes take no room and come back; a removed box leaves the list
// and the panel's window.
TEST_F(BaseControlWindowControllerTest, HiddenAndRemovedBoxesLeaveTheStack)
{
    const auto a = AddBox(100);
    const auto b = AddBox(50);
    Arrange();

    controller->HideWidget(a);
    Arrange();
    EXPECT_TRUE(a->IsHidden());
    EXPECT_EQ(window->GetFrame().height, kAllowance + 50 + kHeader);
    EXPECT_EQ(controller->VisibleDockedWidgets(), Order({b}));

    controller->UnhideWidget(a);
    Arrange();
    EXPECT_EQ(window->GetFrame().height, kAllowance + (100 + kHeader) + (50 + kHeader));

    controller->RemoveWidget(b);
    Arrange();
    EXPECT_EQ(controller->GetWidgetViews(), Order({a}));
    EXPECT_EQ(b->GetWidgetWindow()->GetDockPanel(), 0);
    EXPECT_FALSE(b->GetWidgetWindow()->IsVisible());
    EXPECT_EQ(window->GetDockedWindows(), NumbersOf({a}));
    EXPECT_EQ(window->GetFrame().height, kAllowance + 100 + kHeader);
}

// After CloseControl the window is gone from the screen and the Windows
// menu, and neither the boxes nor the screens reach it; a controller that
// goes with an arrangement pending leaves a timer that does nothing.
TEST_F(BaseControlWindowControllerTest, AfterCloseControlNothingReachesTheWindow)
{
    const auto box = AddBox(40);
    controller->ShowWindow();
    Arrange();
    ASSERT_TRUE(klplatform::IsInWindowsMenu(window->GetNumber()));

    controller->CloseControl();
    EXPECT_FALSE(controller->IsVisible());
    EXPECT_FALSE(klplatform::IsInWindowsMenu(window->GetNumber()));
    box->SetExpanded(false);
    klplatform::RaiseDisplayReconfiguration(1, klplatform::kDisplaySetModeFlag);
    AddBox(10);
    EXPECT_EQ(timers->Pending(), 0u);

    auto other = BaseControlWindowController::Create(mediator, "Session control", timers);
    other->AddWidget(MakeBox(10));
    ASSERT_EQ(timers->Pending(), 1u);
    other.reset();
    Arrange();
}

std::vector<std::string> Titles(const std::vector<klplatform::WindowMenuEntry>& entries)
{
    std::vector<std::string> titles;
    for (const auto& entry : entries)
    {
        titles.push_back(entry.title);
    }
    return titles;
}

// The bar's buttons report their types, Close the close action; the
// functions menu takes kinds 1 and 2 at its top, 3 with the following 4 to 6
// in its submenu (none before a 3), and nothing of any other kind.
TEST_F(BaseControlWindowControllerTest, ButtonsAndFunctionsMenuReachTheMediator)
{
    mediator->items = {
        {4, L"IDS_TEST_ORPHAN", false}, {1, L"IDS_TEST_ONE", false},  {7, L"", false},
        {3, L"IDS_TEST_THREE", false},  {5, L"IDS_TEST_FIVE", true},  {6, L"IDS_TEST_SIX", false},
        {8, L"IDS_TEST_EIGHT", false},  {0, L"IDS_TEST_ZERO", false}, {2, L"IDS_TEST_TWO", false}};
    controller->SetButtonTypes({3, 6});
    controller->CreateButtons();
    controller->ShowWindow();
    const std::string panel = std::to_string(window->GetNumber());

    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press " + panel + " Chat"));
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press " + panel + " Close"));
    EXPECT_EQ(mediator->buttons, std::vector<int>{3});
    EXPECT_EQ(mediator->closes, 1);

    ASSERT_TRUE(klplatform::HandleWindowCommandLine("press " + panel + " Menu"));
    const auto menus = window->GetMenus();
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(menus.front().title, BaseControlWindowController::kFunctionsMenuTitle);
    const auto& entries = menus.front().entries;
    EXPECT_EQ(Titles(entries),
              (std::vector<std::string>{"IDS_TEST_ONE", "IDS_TEST_THREE", "IDS_TEST_TWO"}));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(Titles(entries[1].submenu),
              (std::vector<std::string>{"IDS_TEST_FIVE", "IDS_TEST_SIX"}));
    EXPECT_EQ(entries[1].submenu[0].mark, klplatform::WindowMenuEntry::Mark::On);

    EXPECT_TRUE(klplatform::HandleWindowCommandLine("choose " + panel +
                                                    " Functions > IDS_TEST_THREE > IDS_TEST_FIVE"));
    EXPECT_TRUE(
        klplatform::HandleWindowCommandLine("choose " + panel + " Functions > IDS_TEST_TWO"));
    EXPECT_EQ(mediator->menuChoices, (std::vector<int>{5, 2}));

    // Without the mediator the window's actions do nothing.
    controller->ResetMediator();
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press " + panel + " Chat"));
    EXPECT_EQ(mediator->buttons, std::vector<int>{3});
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("press " + panel + " Menu"));
    EXPECT_TRUE(window->GetMenus().front().entries.empty());
}

// A desktop view that counts how often it was told to draw the windows.
class CountingDesktop final : public klplatform::WindowView
{
public:
    void WindowChanged(const std::shared_ptr<klplatform::HeadlessWindow>&,
                       const klplatform::PrintedWindow&) override
    {
        ++drawn;
    }
    void WindowClosed(std::int64_t, const std::string&) override {}
    void StatusItemChanged(const std::shared_ptr<klplatform::StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}

    std::atomic<int> drawn{0};
};

// The panel builds its bar again whenever a button's flag is set, to the
// value it had too: the same buttons keep their views, so that the shown
// window neither prints nor draws again, while another menu or another row
// of buttons prints it.
TEST_F(BaseControlWindowControllerTest, TheBarBuiltAgainPrintsOnlyWhatChanged)
{
    mediator->items = {{1, L"IDS_TEST_ONE", false}};
    controller->SetButtonTypes({3, 6});
    controller->CreateButtons();
    controller->ShowWindow();
    const std::string panel = std::to_string(window->GetNumber());
    const int shown = window->GetPrintCount();

    const auto desktop = std::make_shared<CountingDesktop>();
    klplatform::AddWindowView(desktop);
    controller->CreateButtons();
    klplatform::RemoveWindowView(desktop);
    EXPECT_EQ(window->GetPrintCount(), shown);
    EXPECT_EQ(desktop->drawn, 0);
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press " + panel + " Chat"));
    EXPECT_EQ(mediator->buttons, std::vector<int>{3});

    mediator->items = {{1, L"IDS_TEST_ONE", true}};
    controller->CreateButtons();
    EXPECT_EQ(window->GetPrintCount(), shown + 1) << "the functions menu's mark changed";

    controller->SetButtonTypes({1, 3, 6});
    controller->CreateButtons();
    EXPECT_GT(window->GetPrintCount(), shown + 1);
    EXPECT_EQ(window->GetLabel("Buttons"), "[Video] [Chat] [Menu] [Close]");
}

}  // namespace
}  // namespace kltest
