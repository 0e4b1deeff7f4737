#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/KLViewController.h"
#include "gui/mainwindow/controls/toolbar/KLToolbarItems.h"
#include "gui/mainwindow/controls/toolbar/ToolbarPopover.h"
#include "platform/application/desktop/Displays.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ToolbarView.h"

namespace klgui
{
namespace
{

using klplatform::HeadlessWindow;
using klplatform::WindowFrame;

// A window with a toolbar of one segment "Devices", another window with a
// button, and a controller whose 200 x 120 view holds the button "Pick".
struct PopoverFixture
{
    PopoverFixture()
    {
        auto entry = std::make_shared<KLToolbarItemParameter>();
        entry->type = KLToolbarItemParameter::kSegmented;
        entry->identifier = "Devices";
        entry->label = "Devices";
        entry->tooltip = "Devices";
        entry->image = {"devices", 16, 16};
        item = MakeToolbarItem(entry, [](int) {});
        window->SetFrame({100, 200, 800, 500});
        toolbar->SetItems({item->ToolbarViewItem()});
        toolbar->SetFrame({0, 460, 800, 40});
        window->GetContentView()->AddSubview(toolbar);

        other->SetFrame({0, 0, 300, 200});
        const auto elsewhere = std::make_shared<klplatform::ButtonView>("Elsewhere");
        elsewhere->SetFrame({10, 10, 90, 32});
        other->GetContentView()->AddSubview(elsewhere);

        const auto view = std::make_shared<klplatform::HeadlessView>();
        view->SetFrame({0, 0, 200, 120});
        pick->SetFrame({10, 10, 90, 32});
        pick->SetAction([this] { ++picked; });
        view->AddSubview(pick);
        controller->SetView(view);

        testing::internal::CaptureStdout();
        window->Show();
        other->Show();
    }

    ~PopoverFixture()
    {
        if (popover)
        {
            popover->Close();
        }
        window->Hide();
        other->Hide();
        popover.reset();
        testing::internal::GetCapturedStdout();
    }

    std::string PopoverWindow() const { return std::to_string(popover->GetWindow()->GetNumber()); }

    std::shared_ptr<HeadlessWindow> window = HeadlessWindow::Create("Session Toolbar");
    std::shared_ptr<HeadlessWindow> other = HeadlessWindow::Create("Other Window");
    std::shared_ptr<klplatform::ToolbarView> toolbar = std::make_shared<klplatform::ToolbarView>();
    std::shared_ptr<ToolbarItem> item;
    std::shared_ptr<klplatform::ButtonView> pick = std::make_shared<klplatform::ButtonView>("Pick");
    int picked = 0;
    std::shared_ptr<klui::KLViewController> controller = std::make_shared<klui::KLViewController>();
    std::shared_ptr<Popover> popover;
};

TEST(ToolbarPopoverTest, APopoverHangsCentredBelowItsItemAsAChildWindow)
{
    PopoverFixture fixture;
    fixture.controller->SetTitle("Devices");
    fixture.popover = ShowPopoverWithContentViewController(*fixture.item, fixture.controller);
    const std::string printed = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();

    ASSERT_TRUE(fixture.popover->IsShown());
    EXPECT_EQ(fixture.popover->GetBehavior(), Popover::Behavior::Transient);
    const auto popoverWindow = fixture.popover->GetWindow();
    const WindowFrame anchor = fixture.item->view->GetFrameOnScreen();
    ASSERT_GT(anchor.width, 0);
    // Its top edge at the item's bottom edge, its middle under the item's.
    EXPECT_EQ(popoverWindow->GetFrame(),
              (WindowFrame{anchor.x + anchor.width / 2 - 100, anchor.y - 120, 200, 120}));
    EXPECT_EQ(anchor.y, 200 + 460 + fixture.item->view->GetFrame().y);
    EXPECT_EQ(fixture.window->GetChildWindows(),
              (std::vector<std::int64_t>{popoverWindow->GetNumber()}));
    EXPECT_NE(printed.find("[window] Devices\n  Button Pick: "), std::string::npos) << printed;
}

// A window moved to the screen's bottom right corner, its toolbar just
// above the bottom edge: the popover goes above the item, inside the screen
// without its menu bar, and as well on a second screen put beside it.
TEST(ToolbarPopoverTest, APopoverNearTheScreensEdgesStaysInsideIt)
{
    PopoverFixture fixture;
    const WindowFrame screen = klplatform::MainScreenVisibleFrame();
    struct Case
    {
        const char* what;
        std::vector<WindowFrame> displays;
        WindowFrame window;
        WindowFrame visible;
    };
    const WindowFrame second{screen.width, 0, 1024, 768};
    const std::vector<Case> cases = {
        {"the main screen's corner", {}, {screen.width - 40, -440, 800, 500}, screen},
        {"the second screen's corner",
         {klplatform::MainScreenFrame(), second},
         {second.x + second.width - 40, -440, 800, 500},
         second},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        klplatform::SetOnlineDisplays(test.displays);
        fixture.window->SetFrame(test.window);
        fixture.popover = ShowPopoverWithContentViewController(*fixture.item, fixture.controller);
        const WindowFrame anchor = fixture.item->view->GetFrameOnScreen();
        const WindowFrame placed = fixture.popover->GetWindow()->GetFrame();
        EXPECT_EQ(placed.y, anchor.y + anchor.height) << "above the item";
        EXPECT_EQ(placed.x, test.visible.x + test.visible.width - 200);
        EXPECT_EQ(placed.width, 200);
        EXPECT_EQ(placed.height, 120);
        fixture.popover->Close();
    }
    klplatform::SetOnlineDisplays({});
}

TEST(ToolbarPopoverTest, AnUntitledPopoverIsCalledPopoverAndAnItemInNoWindowShowsNone)
{
    PopoverFixture fixture;
    fixture.popover = ShowPopoverWithContentViewController(*fixture.item, fixture.controller);
    EXPECT_EQ(fixture.popover->GetWindow()->GetTitle(), "Popover");
    fixture.popover->Close();
    fixture.toolbar->RemoveFromSuperview();
    const auto unplaced = ShowPopoverWithContentViewController(*fixture.item, fixture.controller);
    EXPECT_FALSE(unplaced->IsShown());
    EXPECT_TRUE(fixture.window->GetChildWindows().empty());
}

TEST(ToolbarPopoverTest, ATransientPopoverClosesOnlyWhenTheUserActsOutsideIt)
{
    struct Case
    {
        const char* what;
        // "%" stands for the popover's window.
        std::string line;
        bool staysShown;
        int picks;
    };
    const std::vector<Case> cases = {
        {"a click on its button", "click % 20 20", true, 1},
        {"a click on its empty part", "click % 150 100", true, 0},
        {"a press of its button", "press % Pick", true, 1},
        {"a click beside its frame", "click % 250 100", false, 0},
        {"a click below its frame", "click % 20 -5", false, 0},
        {"a click into the item's window", "click Session Toolbar 400 100", false, 0},
        {"a press of the item's segment", "press Session Toolbar Devices", false, 0},
        {"a click into another window", "click Other Window 20 20", false, 0},
        {"a press in another window", "press Other Window Elsewhere", false, 0},
        {"its close button", "close %", false, 0},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.what);
        PopoverFixture fixture;
        fixture.popover = ShowPopoverWithContentViewController(*fixture.item, fixture.controller);
        const std::weak_ptr<Popover> weak = fixture.popover;
        std::string line = testCase.line;
        if (const std::size_t at = line.find('%'); at != std::string::npos)
        {
            line.replace(at, 1, fixture.PopoverWindow());
        }
        const std::int64_t number = fixture.popover->GetWindow()->GetNumber();
        // The caller may let go of a shown popover: it stays until it closes.
        fixture.popover.reset();
        fixture.popover = weak.lock();
        ASSERT_TRUE(fixture.popover);

        klplatform::HandleWindowCommandLine(line);
        EXPECT_EQ(fixture.popover->IsShown(), testCase.staysShown);
        EXPECT_EQ(fixture.picked, testCase.picks);
        EXPECT_EQ(fixture.window->GetChildWindows().empty(), !testCase.staysShown);
        if (!testCase.staysShown)
        {
            // Closed, it no longer keeps itself alive.
            fixture.popover.reset();
            EXPECT_FALSE(weak.lock());
            EXPECT_FALSE(HeadlessWindow::Find(std::to_string(number)));
        }
    }
}

TEST(ToolbarPopoverTest, APopoverThatIsNotTransientStaysOnAClickOutside)
{
    PopoverFixture fixture;
    fixture.popover = std::make_shared<Popover>(fixture.controller);
    ASSERT_TRUE(fixture.popover->ShowBelowView(fixture.item->view));
    klplatform::HandleWindowCommandLine("click Other Window 20 20");
    klplatform::HandleWindowCommandLine("press Other Window Elsewhere");
    EXPECT_TRUE(fixture.popover->IsShown());
    fixture.popover->Close();
    EXPECT_FALSE(fixture.popover->IsShown());
    EXPECT_TRUE(fixture.window->GetChildWindows().empty());
}

}  // namespace
}  // namespace klgui
