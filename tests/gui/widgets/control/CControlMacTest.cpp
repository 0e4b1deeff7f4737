#include "gui/widgets/control/CControlMac.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/control/BaseControlMediator.h"
#include "gui/widgets/control/BaseControlWindowController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWidget.h"

namespace kltest
{
namespace
{

using klgui::kWidgetTypeAudioConference;
using klgui::kWidgetTypeBackMonitor;
using klgui::kWidgetTypeChat;
using klgui::kWidgetTypeFileShare;
using klgui::kWidgetTypeSessionList;
using klgui::kWidgetTypeVideo;
using klgui::kWidgetTypeWhiteboard;
using Box = std::shared_ptr<klgui::WidgetBaseViewController>;

// The mediator of a test widget: its box is a plain widget box.
class PanelBoxMediator : public klgui::KLWidgetMediator
{
public:
    using KLWidgetMediator::KLWidgetMediator;
    std::wstring GetTitle() const override { return L"Box"; }

protected:
    std::shared_ptr<klgui::WidgetBaseViewController> MakeViewController(bool resizable,
                                                                        bool expanded) override
    {
        return std::make_shared<klgui::WidgetBaseViewController>(
            "TestBox", weak_from_this(), resizable, expanded, CSize{255, 60});
    }
};

// A recording widget with a real box, so that the panel's window holds it.
class BoxWidget : public RecordingWidget
{
public:
    using RecordingWidget::RecordingWidget;

    static std::shared_ptr<BoxWidget> Make(klgui::WidgetType type,
                                           std::weak_ptr<klgui::IControl> control)
    {
        auto widget = std::make_shared<BoxWidget>(type, std::move(control), false);
        widget->SetSelf(widget);
        widget->SetView(widget);
        widget->CreateView();
        auto mediator = std::make_shared<PanelBoxMediator>(
            std::static_pointer_cast<klgui::IKLWidgetViewMac>(widget));
        widget->SetMediator(mediator);
        mediator->CreateViewController(false, true);
        return widget;
    }
    void OrderWindowFront() override { ++frontOrders; }

    int frontOrders = 0;
};

// A panel without a session whose widgets the test hands out by type.
class TestPanel : public klgui::CControlMac
{
public:
    std::wstring GetName() const override { return L"Test panel"; }
    std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const override { return nullptr; }
    bool HasSession(std::uint32_t) const override { return false; }
    void CloseSessions(bool endForEverybody) override { closes.push_back(endForEverybody); }
    std::shared_ptr<klgui::IKLWidget> GetOrCreateWidget(int type, bool, bool, bool) override
    {
        asked.push_back(type);
        const auto found = widgets.find(type);
        return found == widgets.end() ? nullptr : found->second;
    }
    void SetConnectionMode(std::uint32_t mode) override { StoreConnectionMode(mode); }
    void OnInstanceRequested() override {}
    std::vector<klgui::ControlMenuItem> GetMenuItems() const override { return menu; }

    std::map<int, std::shared_ptr<klgui::IKLWidget>> widgets;
    std::vector<klgui::ControlMenuItem> menu;
    std::vector<int> asked;
    std::vector<bool> closes;
};

class CControlMacTest : public ::testing::Test
{
protected:
    CControlMacTest()
    {
        panel->SetTimerSource(timers);
        panel->CreateView("TestControl");
    }

    std::shared_ptr<BoxWidget> Add(klgui::WidgetType type, bool inFront = false)
    {
        auto widget = BoxWidget::Make(type, panel);
        panel->AddWidgetView(widget, inFront);
        made.push_back(widget);
        return widget;
    }
    std::vector<klgui::WidgetType> ListTypes() const
    {
        std::vector<klgui::WidgetType> types;
        for (const auto& view : panel->GetWidgetViews())
        {
            types.push_back(klgui::WidgetOfView(view)->GetType());
        }
        return types;
    }
    // The window's boxes, as types.
    std::vector<klgui::WidgetType> WindowTypes() const
    {
        std::vector<klgui::WidgetType> types;
        for (const Box& box : Controller()->GetWidgetViews())
        {
            const auto view = box->GetWidgetMediator()->GetWidgetView();
            types.push_back(std::dynamic_pointer_cast<klgui::IKLWidget>(view)->GetType());
        }
        return types;
    }
    std::shared_ptr<klgui::BaseControlWindowController> Controller() const
    {
        return panel->GetWindowController();
    }
    std::string Window() const { return std::to_string(panel->GetWindowNumber()); }

    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<TestPanel> panel = std::make_shared<TestPanel>();
    std::vector<std::shared_ptr<BoxWidget>> made;
};

TEST_F(CControlMacTest, TheListTakesAViewOnceAtTheTopOrTheBottomAndTheWindowFollows)
{
    const auto chat = Add(kWidgetTypeChat);
    const auto video = Add(kWidgetTypeVideo, true);
    // Added again (also at the other end): one entry, and one box in the
    // window, laid out once.
    panel->AddWidgetView(chat, true);
    panel->AddWidgetView(chat, false);
    EXPECT_EQ(ListTypes(), (std::vector<klgui::WidgetType>{kWidgetTypeVideo, kWidgetTypeChat}));
    EXPECT_EQ(WindowTypes(), (std::vector<klgui::WidgetType>{kWidgetTypeVideo, kWidgetTypeChat}));
    EXPECT_TRUE(panel->HasWidgetOfType(kWidgetTypeChat));
    EXPECT_FALSE(panel->HasWidgetOfType(kWidgetTypeWhiteboard));

    panel->RemoveWidgetView(video);
    EXPECT_EQ(ListTypes(), (std::vector<klgui::WidgetType>{kWidgetTypeChat}));
    EXPECT_EQ(WindowTypes(), (std::vector<klgui::WidgetType>{kWidgetTypeChat}));
    EXPECT_FALSE(panel->HasWidgetOfType(kWidgetTypeVideo));
}

TEST_F(CControlMacTest, AViewThatGoesLeavesTheList)
{
    Add(kWidgetTypeChat);
    Add(kWidgetTypeWhiteboard);
    std::weak_ptr<BoxWidget> gone = made.back();
    made.pop_back();
    ASSERT_TRUE(gone.expired()) << "the panel holds its views weakly";
    // The view's destructor asked the panel to prune.
    EXPECT_EQ(ListTypes(), (std::vector<klgui::WidgetType>{kWidgetTypeChat}));
    EXPECT_EQ(WindowTypes(), (std::vector<klgui::WidgetType>{kWidgetTypeChat}));
}

// Sorting: the named views first, then the rest in their order, a back
// monitor at the top (under a session list that heads the panel).
TEST_F(CControlMacTest, SortingPutsTheNamedViewsFirstAndTheBackMonitorOnTop)
{
    const struct
    {
        const char* name;
        std::vector<klgui::WidgetType> panel;
        std::vector<klgui::WidgetType> order;
        std::vector<klgui::WidgetType> expected;
    } cases[] = {
        {"only the chat named",
         {kWidgetTypeVideo, kWidgetTypeWhiteboard, kWidgetTypeChat},
         {kWidgetTypeChat},
         {kWidgetTypeChat, kWidgetTypeVideo, kWidgetTypeWhiteboard}},
        {"session list named first, back monitor second",
         {kWidgetTypeChat, kWidgetTypeBackMonitor, kWidgetTypeSessionList},
         {kWidgetTypeSessionList},
         {kWidgetTypeSessionList, kWidgetTypeBackMonitor, kWidgetTypeChat}},
        {"back monitor to the top without a session list first",
         {kWidgetTypeChat, kWidgetTypeSessionList, kWidgetTypeBackMonitor},
         {kWidgetTypeChat},
         {kWidgetTypeBackMonitor, kWidgetTypeChat, kWidgetTypeSessionList}},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        for (const auto& widget : made)
        {
            panel->RemoveWidgetView(widget);
        }
        made.clear();
        std::map<klgui::WidgetType, std::shared_ptr<BoxWidget>> byType;
        for (const auto type : each.panel)
        {
            byType[type] = Add(type);
        }
        std::vector<std::shared_ptr<klgui::IKLWidgetView>> order;
        for (const auto type : each.order)
        {
            order.push_back(byType[type]);
        }
        // A view the panel does not hold is ignored.
        const auto stranger = BoxWidget::Make(kWidgetTypeFileShare, panel);
        order.push_back(stranger);

        panel->SortWidgets(order);
        EXPECT_EQ(ListTypes(), each.expected);
        EXPECT_EQ(WindowTypes(), each.expected);
    }
}

// A drop reloads the list in the window's order, whatever position comes;
// a box dropped into the upper half of another goes above it, into the
// lower half below it.
TEST_F(CControlMacTest, ADropReadsTheOrderBackFromTheWindow)
{
    const auto video = Add(kWidgetTypeVideo);
    const auto chat = Add(kWidgetTypeChat);
    const auto whiteboard = Add(kWidgetTypeWhiteboard);
    panel->Show();
    timers->Advance(std::chrono::milliseconds(0));

    // A y in the upper or lower half of a box, found as a person pointing
    // at it would.
    const auto halfOf = [this](const Box& box, bool wantBelow)
    {
        for (double y = 0; y < 2000; y += 1)
        {
            bool below = false;
            if (Controller()->WidgetAtPoint(y, below) == box && below == wantBelow)
            {
                return y;
            }
        }
        return -1.0;
    };
    const Box chatBox = chat->GetViewController();
    const double upper = halfOf(chatBox, false);
    ASSERT_GE(upper, 0);
    ASSERT_TRUE(Controller()->DropWidget(whiteboard->GetViewController(), upper));
    EXPECT_EQ(ListTypes(), (std::vector<klgui::WidgetType>{kWidgetTypeVideo, kWidgetTypeWhiteboard,
                                                           kWidgetTypeChat}));
    timers->Advance(std::chrono::milliseconds(0));
    const double lower = halfOf(chatBox, true);
    ASSERT_GE(lower, 0);
    ASSERT_TRUE(Controller()->DropWidget(video->GetViewController(), lower));
    EXPECT_EQ(ListTypes(), (std::vector<klgui::WidgetType>{kWidgetTypeWhiteboard, kWidgetTypeChat,
                                                           kWidgetTypeVideo}));

    // The window's order holds over the list's, whatever the position.
    Controller()->SortWidgetsWithOrder({chatBox});
    panel->WidgetDropped(chat, 12345);
    EXPECT_EQ(ListTypes(), WindowTypes());
    EXPECT_EQ(ListTypes().front(), kWidgetTypeChat);
}

TEST_F(CControlMacTest, TheBarShowsTheEnabledWidgetButtonsInTypeOrderThenTheMenu)
{
    EXPECT_EQ(Controller()->GetButtonTypes(), (std::vector<int>{6}));
    panel->SetWidgetState(kWidgetTypeChat, 1);
    EXPECT_EQ(Controller()->GetButtonTypes(), (std::vector<int>{3, 6}));
    panel->SetWidgetState(kWidgetTypeChat, 0x100);  // only the low byte counts
    EXPECT_EQ(Controller()->GetButtonTypes(), (std::vector<int>{6}));

    // A record that offers only the session list and the back monitor
    // changes no button: neither has one.
    panel->ApplyWidgetStates({{kWidgetTypeSessionList, 1}, {kWidgetTypeBackMonitor, 1}});
    EXPECT_EQ(Controller()->GetButtonTypes(), (std::vector<int>{6}));
    panel->ApplyWidgetStates({{kWidgetTypeWhiteboard, 1},
                              {kWidgetTypeFileShare, 1},
                              {kWidgetTypeChat, 1},
                              {kWidgetTypeAudioConference, 1},
                              {kWidgetTypeVideo, 1}});
    EXPECT_EQ(Controller()->GetButtonTypes(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    panel->ApplyWidgetStates({{kWidgetTypeVideo, 1}});
    EXPECT_EQ(Controller()->GetButtonTypes(), (std::vector<int>{1, 6}));

    panel->Show();
    const auto window = klplatform::HeadlessWindow::Find(Window());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetLabel("Buttons"), "[Video] [Menu] [Close]");
}

TEST_F(CControlMacTest, ShownWidgetsEnableTheirButtonsAndHiddenOnesDoNot)
{
    Add(kWidgetTypeVideo);
    const auto chat = Add(kWidgetTypeChat);
    chat->SetHiddenState(true);
    panel->EnableButtonsOfShownWidgets();
    EXPECT_EQ(Controller()->GetButtonTypes(), (std::vector<int>{1, 6}));
    // It never disables.
    chat->SetHiddenState(false);
    panel->EnableButtonsOfShownWidgets();
    made.front()->SetHiddenState(true);
    panel->EnableButtonsOfShownWidgets();
    EXPECT_EQ(Controller()->GetButtonTypes(), (std::vector<int>{1, 3, 6}));
}

// A button press or a menu entry shows the widget of its type: expanded,
// flashed when it was hidden, the panel shown, and a video's own window
// brought to the front.
TEST_F(CControlMacTest, AButtonOrMenuEntryShowsItsWidget)
{
    const auto video = Add(kWidgetTypeVideo);
    const auto chat = Add(kWidgetTypeChat);
    panel->widgets = {{kWidgetTypeVideo, video}, {kWidgetTypeChat, chat}};
    panel->ApplyWidgetStates({{kWidgetTypeVideo, 1}, {kWidgetTypeChat, 1}});
    chat->SetHiddenState(true);
    chat->Clear();
    video->Clear();

    panel->Show();
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("press " + Window() + " Chat").acted);
    EXPECT_EQ(panel->asked, (std::vector<int>{kWidgetTypeChat}));
    EXPECT_EQ(chat->Count("FlashTitle(5)"), 1) << "it was hidden";
    EXPECT_EQ(chat->frontOrders, 0);

    // The window's button reaches the panel through the mediator.
    panel->Close();
    panel->GetMediator()->ControlButtonSelected(1);
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_EQ(video->Count("FlashTitle(5)"), 0) << "shown and expanded already";
    EXPECT_EQ(video->frontOrders, 1);

    // The functions menu's entries 1 and 2; the others show nothing, nor
    // does a type the panel cannot make.
    panel->asked.clear();
    for (const int item : {1, 2, 3, 7})
    {
        panel->OnControlMenuSelected(item);
    }
    EXPECT_EQ(panel->asked, (std::vector<int>{kWidgetTypeSessionList, kWidgetTypeBackMonitor}));
}

// "xdg-open" from PATH opens addresses; a stand-in records them.
TEST_F(CControlMacTest, TheFooterLinkOpensTheProductsWebSite)
{
    kltest::TempDir folder;
    const std::string opener = folder.File("xdg-open");
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << folder.File("opened")
                          << "'\n";
    chmod(opener.c_str(), 0755);
    const char* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "";
    setenv("PATH", folder.Path().c_str(), 1);

    panel->Show();
    const auto window = klplatform::HeadlessWindow::Find(Window());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->GetLabel("Button www.kolmarinth.com")) << "the footer prints its link";
    EXPECT_TRUE(
        klplatform::HandleWindowCommandLine("press " + Window() + " www.kolmarinth.com").acted);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(kltest::ReadText(folder.File("opened")), "https://www.kolmarinth.com\n");
}

TEST_F(CControlMacTest, TheMediatorDoesNothingOnceThePanelHasGone)
{
    const auto mediator = panel->GetMediator();
    ASSERT_TRUE(mediator);
    const auto chat = Add(kWidgetTypeChat);
    // Nothing dropped: nothing changes.
    mediator->WidgetDropped(nullptr);
    EXPECT_EQ(ListTypes(), (std::vector<klgui::WidgetType>{kWidgetTypeChat}));

    const std::weak_ptr<TestPanel> weak = panel;
    const auto controller = Controller();
    panel.reset();
    ASSERT_TRUE(weak.expired());
    EXPECT_TRUE(mediator->ControlMenuItems().empty());
    mediator->CloseAllConnections();
    mediator->ControlButtonSelected(3);
    mediator->ControlMenuSelected(1);
    mediator->WidgetDropped(chat->GetMediator());
}

TEST_F(CControlMacTest, ShutdownClosesTheWindowAndLetsThePanelGo)
{
    panel->SetSelfReference(panel);
    panel->Show();
    const auto window = klplatform::HeadlessWindow::Find(Window());
    ASSERT_TRUE(window);
    const std::weak_ptr<TestPanel> weak = panel;
    panel.reset();
    ASSERT_FALSE(weak.expired()) << "kept by its own reference";
    weak.lock()->Shutdown();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(window->IsVisible());
}

// Flags 25: a collapsed widget expands and, just expanded, flashes.
TEST_F(CControlMacTest, ACollapsedWidgetExpandsAndFlashesWhenItsButtonShowsIt)
{
    const auto chat = Add(kWidgetTypeChat);
    panel->widgets = {{kWidgetTypeChat, chat}};
    chat->SetCollapsedState(true);
    chat->Clear();
    panel->OnControlButtonSelected(3);
    EXPECT_EQ(chat->Count("ToggleExpansion"), 1);
    EXPECT_FALSE(chat->IsCollapsed());
    EXPECT_EQ(chat->Count("FlashTitle(5)"), 1);
    // Buttons without a widget type show nothing.
    panel->asked.clear();
    for (const int button : {0, 6, 7})
    {
        panel->OnControlButtonSelected(button);
    }
    EXPECT_TRUE(panel->asked.empty());
}

TEST_F(CControlMacTest, OnlyAMeetingPanelGoesOnTheMeetingBlacklistWhileShown)
{
    // The installed blacklist, as the incoming side's GUI installs its own.
    std::vector<std::pair<std::int64_t, bool>> blacklist;
    auto installed = std::make_shared<klgui::WidgetWindowBlacklist>();
    installed->add = [&blacklist](std::int64_t number) { blacklist.push_back({number, true}); };
    installed->remove = [&blacklist](std::int64_t number) { blacklist.push_back({number, false}); };
    klgui::KLWidgetMediator::SetWindowBlacklist(installed);

    panel->Show();
    panel->Close();
    EXPECT_TRUE(blacklist.empty());

    panel->SetConnectionMode(9);
    panel->Show();
    panel->Close();
    const std::int64_t number = panel->GetWindowNumber();
    EXPECT_EQ(blacklist,
              (std::vector<std::pair<std::int64_t, bool>>{{number, true}, {number, false}}));
    EXPECT_FALSE(panel->IsVisible());
    klgui::KLWidgetMediator::SetWindowBlacklist(nullptr);
}

// The panel's entries reach the window's functions menu: 1 and 2 at its
// top, 4 to 6 only inside the submenu of a 3, 7 (a separator) and others
// nowhere; an entry chosen there comes back to the panel.
TEST_F(CControlMacTest, TheMenuEntriesGoToTheWindowsFunctionsMenu)
{
    panel->menu = {{4, L"Early", false},  {1, L"IDS_WIDGET_SESSIONLIST_TITLE", false},
                   {7, L"", false},       {3, L"Heading", false},
                   {5, L"Inside", true},  {6, L"Also inside", false},
                   {2, L"Second", false}, {8, L"Unknown", false}};
    panel->widgets = {{kWidgetTypeSessionList, Add(kWidgetTypeSessionList)}};
    panel->Show();
    const auto window = klplatform::HeadlessWindow::Find(Window());
    ASSERT_TRUE(window);
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("press " + Window() + " Menu").acted);
    const auto menus = window->GetMenus();
    ASSERT_EQ(menus.size(), 1u);
    std::vector<std::string> top;
    std::vector<std::string> inside;
    for (const auto& entry : menus.front().entries)
    {
        top.push_back(entry.title);
        for (const auto& item : entry.submenu)
        {
            inside.push_back(item.title);
        }
    }
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[1], "Heading");
    EXPECT_EQ(top[2], "Second");
    EXPECT_EQ(inside, (std::vector<std::string>{"Inside", "Also inside"}));

    ASSERT_TRUE(
        klplatform::HandleWindowCommandLine("choose " + Window() + " Functions > " + top[0]).acted);
    EXPECT_EQ(panel->asked, (std::vector<int>{kWidgetTypeSessionList}));
}

// A panel dropped on another thread closes its window there and releases
// the window controller on the main thread, never on the dropping one.
TEST(CControlMacThreadTest, TheWindowControllerIsReleasedOnTheMainThread)
{
    ManualMainThread main;
    auto panel = std::make_shared<TestPanel>();
    panel->SetTimerSource(std::make_shared<ManualTimerSource>());
    panel->CreateView("TestControl");
    panel->Show();
    std::weak_ptr<klgui::BaseControlWindowController> controller = panel->GetWindowController();
    const auto window = controller.lock()->GetWindow();
    ASSERT_TRUE(window->IsVisible());

    std::thread other([moved = std::move(panel)]() mutable { moved.reset(); });
    other.join();
    EXPECT_FALSE(window->IsVisible()) << "closed at once";
    EXPECT_FALSE(controller.expired()) << "not released off the main thread";
    main.RunPending();
    EXPECT_TRUE(controller.expired());
}

}  // namespace
}  // namespace kltest
