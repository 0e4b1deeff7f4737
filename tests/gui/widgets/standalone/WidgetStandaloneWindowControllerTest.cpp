#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/standalone/StandaloneWindowDelegate.h"
#include "gui/widgets/standalone/WidgetStandaloneWindowController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/WindowView.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/gui/widgets/standalone/StandaloneWidgetTestSupport.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ManualMainThread.h"

namespace klgui
{
// Named, not anonymous: the test binary's unity batches share one scope.
namespace standalonewindowtest
{

using klplatform::WindowFrame;
using kltest::BoxMediator;

constexpr double kHeader = WidgetBaseViewController::kHeaderHeight;

double Top(const WindowFrame& frame)
{
    return frame.y + frame.height;
}

// A delegate as a client window's mediator is one: it answers the close
// question as told and notes what it heard.
class NotingDelegate : public StandaloneWindowDelegate
{
public:
    bool ShouldCloseWindow(bool ask) override
    {
        questions.push_back(ask);
        return allowClose;
    }
    void WindowDidClose(bool closeOthers) override { closes.push_back(closeOthers); }
    std::string GetTitle() const override { return title; }
    boost::signals2::connection ConnectTitleChanged(const std::function<void()>& slot) override
    {
        return titleChanged.connect(slot);
    }
    void Retitle(const std::string& newTitle)
    {
        title = newTitle;
        titleChanged();
    }

    bool allowClose = true;
    std::string title = "Session 123 456 789";
    std::vector<bool> questions;
    std::vector<bool> closes;
    boost::signals2::signal<void()> titleChanged;
};

// One widget's box (200 × 120 points of content, expanded) over the
// test's main thread, settings and the meeting's blacklist.
class StandaloneWindowTest : public ::testing::Test
{
protected:
    StandaloneWindowTest() { klshared::SetUserSettings(settings); }
    ~StandaloneWindowTest() override
    {
        // A floating window the test left open holds its controller and the
        // box: it stays among the shown windows, where the next test's
        // "press Chat …" would find it first. Closed with its box, it lets
        // its controller go on the next turn.
        if (window->IsVisible())
        {
            box->CloseWidget();
        }
        main.RunPending();
        klshared::SetUserSettings(nullptr);
    }

    // Made and held as the dragged-out box's opener makes it.
    std::weak_ptr<WidgetStandaloneWindowController> OpenFloating(double x, double y)
    {
        auto controller = std::make_shared<WidgetStandaloneWindowController>(box, x, y);
        controller->SetInstance(controller);
        controller->ShowWindow();
        return controller;
    }
    std::vector<int> GrabExcluded() const
    {
        const auto value =
            settings->GetPropertyValue(klshared::UserSettingsKeys::GrabExcludeWindowNrList);
        return value.Kind() == klhelper::PropertyKindIntVector ? boost::get<std::vector<int>>(value)
                                                               : std::vector<int>();
    }

    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    kltest::ManualMainThread main;
    kltest::BlacklistRecorder blacklist;
    std::shared_ptr<BoxMediator> mediator = kltest::MakeBoxMediator();
    std::shared_ptr<WidgetBaseViewController> box = mediator->GetController();
    std::shared_ptr<klplatform::HeadlessWindow> window = box->GetWidgetWindow();
};

TEST_F(StandaloneWindowTest, AFloatingWindowFollowsTheWidgetsSizeAndExpansion)
{
    box->DockInPanel(4711);
    const auto weak = OpenFloating(100, 300);
    const auto controller = weak.lock();
    ASSERT_TRUE(controller);

    // The box leaves its panel and floats at the point with its header.
    EXPECT_EQ(window->GetDockPanel(), 0);
    EXPECT_FALSE(box->IsDocked());
    EXPECT_TRUE(window->IsVisible());
    EXPECT_FALSE(controller->IsTitled());
    EXPECT_FALSE(box->IsHeaderHidden());
    EXPECT_TRUE(window->GetLabel(WidgetBaseViewController::kHeaderLabel).has_value());
    EXPECT_EQ(window->GetLevel(), WidgetStandaloneWindowController::kFloatingWindowLevel);
    klplatform::WindowAppearance floating;
    floating.borderless = true;
    EXPECT_EQ(window->GetState().appearance, floating);
    const double width = BoxMediator::kContentWidth;
    const double height = BoxMediator::kContentHeight + kHeader;
    EXPECT_EQ(window->GetFrame(), (WindowFrame{100, 300, width, height}));
    EXPECT_TRUE(controller->ShowsResizeIndicator());
    EXPECT_EQ(controller->GetMaximumWidth(), std::numeric_limits<float>::max());

    // The widget's content grows: the window grows downwards.
    const double top = Top(window->GetFrame());
    box->SetWidgetContentHeight(BoxMediator::kContentHeight + 80);
    box->PostWidgetNotification(WidgetBaseViewController::kSizeChangedNotification);
    EXPECT_EQ(window->GetFrame().height, height + 80);
    EXPECT_EQ(Top(window->GetFrame()), top);
    EXPECT_EQ(box->GetWidgetFrame(), window->GetFrame());

    // Collapsed, the window is its header and cannot be resized.
    box->SetExpanded(false);
    EXPECT_EQ(window->GetFrame().height, kHeader);
    EXPECT_EQ(Top(window->GetFrame()), top);
    EXPECT_FALSE(controller->ShowsResizeIndicator());
    EXPECT_EQ(controller->GetMaximumHeight(), kHeader);
    controller->Resize(500, 400);
    EXPECT_EQ(window->GetFrame(), (WindowFrame{100, top - kHeader, width, kHeader}));

    // Expanded again, a resize sticks and becomes the widget's size outside
    // a panel; the top edge stays.
    box->SetExpanded(true);
    EXPECT_TRUE(controller->ShowsResizeIndicator());
    controller->Resize(500, 400);
    EXPECT_EQ(window->GetFrame(), (WindowFrame{100, top - 400, 500, 400}));
    EXPECT_EQ(box->GetStandaloneWidgetWidth(), 500);
    EXPECT_EQ(box->GetWidgetSize(), CSize(500, 400));
    // Smaller than the widget's minimum, it stops there.
    controller->Resize(50, 10);
    EXPECT_EQ(window->GetFrame().width, width);
    EXPECT_EQ(window->GetFrame().height, box->GetMinimumWidgetSize().cy);
}

TEST_F(StandaloneWindowTest, AWindowReachingAboveTheVisibleScreenIsPulledBackUnderIt)
{
    const WindowFrame visible = klplatform::MainScreenVisibleFrame();
    const auto controller = OpenFloating(100, 100).lock();
    ASSERT_TRUE(controller);
    // Well under the top, a resize keeps the top edge.
    controller->Resize(300, 250);
    EXPECT_EQ(window->GetFrame(), (WindowFrame{100, 100 + 147 - 250, 300, 250}));

    // Moved up so that it reaches above the visible screen, its next resize
    // brings it back under the top.
    box->SetWidgetFrame({100, Top(visible) - 100, 300, 250});
    controller->Resize(320, 250);
    EXPECT_EQ(window->GetFrame(), (WindowFrame{100, Top(visible) - 250, 320, 250}));
}

// However the widget goes, the window closes with it: off the meeting's
// blacklist and the screen image, and the controller lets itself go on
// the main thread's next turn.
TEST_F(StandaloneWindowTest, TheWindowClosesWithTheWidget)
{
    struct Case
    {
        const char* name;
        std::function<void()> close;
    };
    const std::vector<Case> cases = {
        {"the widget's Close", [this] { box->CloseWidget(); }},
        {"a panel took the box",
         [this]
         {
             box->DockInPanel(4712);
             box->DraggingEnded(10, 10, WidgetBaseViewController::kDragOperationMove);
         }},
        {"the window's close button", [this] { window->PerformClose(); }},
        {"the `close` verb",
         [this]
         {
             ASSERT_TRUE(klplatform::HandleWindowCommandLine("close " +
                                                             std::to_string(window->GetNumber())));
         }},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        blacklist.added.clear();
        blacklist.removed.clear();
        box->SetHidden(false);
        box->DockInPanel(0);
        const auto weak = OpenFloating(10, 20);
        const std::int64_t number = window->GetNumber();
        EXPECT_EQ(blacklist.added, std::vector<std::int64_t>{number});
        EXPECT_EQ(GrabExcluded(), std::vector<int>{static_cast<int>(number)});

        // Another widget's notices leave this window alone.
        const auto other = kltest::MakeBoxMediator();
        other->GetController()->CloseWidget();
        EXPECT_TRUE(window->IsVisible());

        each.close();
        EXPECT_EQ(blacklist.removed, std::vector<std::int64_t>{number});
        EXPECT_TRUE(GrabExcluded().empty());
        // A box a panel took back is shown there, not hidden.
        EXPECT_EQ(window->IsVisible(), window->GetDockPanel() != 0);
        EXPECT_EQ(window->GetLevel(), 0);
        EXPECT_FALSE(weak.expired());
        main.RunPending();
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(StandaloneWindowTest, ABoxDraggedOutOfEveryPanelOpensAFloatingWindowAtTheDrop)
{
    WidgetStandaloneWindowController::InstallAsStandaloneWindowOpener();
    box->DockInPanel(4711);
    box->DraggingBegan(20, 7);
    box->DraggingEnded(320, 407, WidgetBaseViewController::kDragOperationNone);
    WidgetBaseViewController::SetStandaloneWindowOpener(nullptr);

    EXPECT_EQ(window->GetDockPanel(), 0);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetFrame().x, 300);
    EXPECT_EQ(window->GetFrame().y, 400);
    // It holds itself until it closes.
    main.RunPending();
    box->CloseWidget();
    EXPECT_FALSE(window->IsVisible());
}

TEST_F(StandaloneWindowTest, AClientWindowsWidgetWindowIsTitledAndAsksBeforeItCloses)
{
    const auto delegate = std::make_shared<NotingDelegate>();
    auto controller = std::make_shared<WidgetStandaloneWindowController>(box, delegate, 0, 0);
    controller->ShowWindow();

    // Titled with the session's title, the box without its header.
    EXPECT_TRUE(controller->IsTitled());
    EXPECT_TRUE(box->IsHeaderHidden());
    EXPECT_FALSE(window->GetLabel(WidgetBaseViewController::kHeaderLabel).has_value());
    EXPECT_EQ(window->GetTitle(), delegate->title);
    EXPECT_EQ(window->GetLevel(), 0);
    EXPECT_EQ(window->GetState().appearance, klplatform::WindowAppearance());
    EXPECT_EQ(window->GetFrame().height, BoxMediator::kContentHeight);
    delegate->Retitle("Session 987");
    // The box's own refreshes keep it.
    box->SetHidden(false);
    EXPECT_EQ(window->GetTitle(), "Session 987");
    // Its size is the client window's: a resize does not become the
    // widget's.
    controller->Resize(600, 500);
    EXPECT_EQ(box->GetStandaloneWidgetWidth(), 0);

    // The mediator keeps it open, then lets it close; it hears of the close
    // once, without closing other tabs.
    delegate->allowClose = false;
    window->PerformClose();
    EXPECT_TRUE(window->IsVisible());
    delegate->allowClose = true;
    window->PerformClose();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(delegate->questions, (std::vector<bool>{true, true}));
    EXPECT_EQ(delegate->closes, std::vector<bool>{false});
    controller->Close();
    EXPECT_EQ(delegate->closes, std::vector<bool>{false});
    // Back to the widget's title once it left the window.
    EXPECT_EQ(window->GetTitle(), "Chat");

    // After ResetDelegate nothing is asked or told.
    const auto second = std::make_shared<WidgetStandaloneWindowController>(box, delegate, 0, 0);
    second->ShowWindow();
    second->ResetDelegate();
    window->PerformClose();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(delegate->questions.size(), 2u);
    EXPECT_EQ(delegate->closes.size(), 1u);
}

TEST_F(StandaloneWindowTest, WithoutAWidgetTheWindowIsEmptyAndClosesFreely)
{
    auto controller = std::make_shared<WidgetStandaloneWindowController>(nullptr, 10, 10);
    controller->ShowWindow();
    EXPECT_FALSE(controller->GetWindow());
    EXPECT_TRUE(controller->WindowShouldClose());
    controller->Close();
    EXPECT_TRUE(controller->IsClosed());
}

}  // namespace standalonewindowtest
}  // namespace klgui
