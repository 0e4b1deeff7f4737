#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/SegmentedView.h"
#include "platform/application/windows/views/TextFieldView.h"
#include "platform/application/windows/views/ToolbarView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{
namespace
{

// Records what the pointer does to it.
class TracingView : public HeadlessView
{
public:
    TracingView(std::string name, std::vector<std::string>& trace)
        : HeadlessView("Trace", std::move(name)), m_trace(trace)
    {
    }
    void MouseEntered() override { m_trace.push_back("entered " + GetName()); }
    void MouseExited() override { m_trace.push_back("exited " + GetName()); }
    void MouseMoved(const ViewPoint& at) override
    {
        m_trace.push_back("moved " + GetName() + " " + std::to_string(static_cast<int>(at.x)) +
                          "," + std::to_string(static_cast<int>(at.y)));
    }
    bool MouseClicked(const ViewPoint&) override
    {
        m_trace.push_back("clicked " + GetName());
        return takesClicks;
    }
    bool takesClicks = false;

private:
    std::vector<std::string>& m_trace;
};

std::string Printed(const std::shared_ptr<HeadlessWindow>& window)
{
    testing::internal::CaptureStdout();
    window->Print();
    return testing::internal::GetCapturedStdout();
}

TEST(HeadlessViewTest, ThePointerEntersMovesAndExitsTheViewsUnderIt)
{
    std::vector<std::string> trace;
    const auto window = HeadlessWindow::Create("Views Pointer");
    window->SetFrame({100, 100, 400, 300});
    const auto content = window->GetContentView();
    const auto outer = std::make_shared<TracingView>("outer", trace);
    outer->SetFrame({10, 10, 200, 100});
    const auto inner = std::make_shared<TracingView>("inner", trace);
    inner->SetFrame({50, 20, 40, 30});
    outer->AddSubview(inner);
    content->AddSubview(outer);
    const auto hidden = std::make_shared<TracingView>("hidden", trace);
    hidden->SetFrame({0, 0, 400, 300});
    hidden->SetHidden(true);
    content->AddSubview(hidden);

    struct Step
    {
        ViewPoint to;
        std::vector<std::string> trace;
    };
    const std::vector<Step> steps = {
        {{5, 5}, {}},
        {{20, 20}, {"entered outer", "moved outer 10,10"}},
        {{70, 40}, {"entered inner", "moved outer 60,30", "moved inner 10,10"}},
        // The right edge belongs to the next view, not to this one.
        {{100, 40}, {"exited inner", "moved outer 90,30"}},
        {{70, 40}, {"entered inner", "moved outer 60,30", "moved inner 10,10"}},
        {{300, 250}, {"exited inner", "exited outer"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.to.x) + "," + std::to_string(step.to.y));
        trace.clear();
        content->MovePointer(step.to);
        EXPECT_EQ(trace, step.trace);
    }
    EXPECT_EQ(PointerLocation().x, 400);
    EXPECT_EQ(PointerLocation().y, 350);
}

TEST(HeadlessViewTest, AClickGoesFromTheInnermostViewOutwardsThenToTheWindow)
{
    std::vector<std::string> trace;
    const auto window = HeadlessWindow::Create("Views Click");
    window->SetFrame({0, 0, 300, 200});
    int windowClicks = 0;
    window->SetClickHandler([&windowClicks](double, double) { ++windowClicks; });
    const auto outer = std::make_shared<TracingView>("outer", trace);
    outer->SetFrame({0, 0, 100, 100});
    const auto inner = std::make_shared<TracingView>("inner", trace);
    inner->SetFrame({0, 0, 50, 50});
    outer->AddSubview(inner);
    window->GetContentView()->AddSubview(outer);
    window->Show();

    outer->takesClicks = true;
    EXPECT_TRUE(window->Click(10, 10));
    EXPECT_EQ(trace, (std::vector<std::string>{"clicked inner", "clicked outer"}));
    EXPECT_EQ(windowClicks, 0);

    trace.clear();
    outer->takesClicks = false;
    EXPECT_TRUE(window->Click(10, 10));
    EXPECT_EQ(windowClicks, 1);
    EXPECT_TRUE(window->Click(200, 150));
    EXPECT_EQ(windowClicks, 2);
    window->Hide();
}

TEST(HeadlessViewTest, ShownControlsPrintTheirLinesAndPrintAgainOnAChange)
{
    const auto window = HeadlessWindow::Create("Views Print");
    window->SetFrame({0, 0, 400, 300});
    const auto content = window->GetContentView();
    const auto button = std::make_shared<ButtonView>("Connect");
    button->SizeToFit();
    content->AddSubview(button);
    const auto segments = std::make_shared<SegmentedView>();
    segments->SetName("View");
    segments->SetSegmentCount(3);
    segments->SetLabel("Chat", 0);
    segments->SetSegmentToolTip("Files", 1);
    segments->SetSegmentImage({"camera", 16, 16}, 2);
    segments->SetEnabled(false, 2);
    content->AddSubview(segments);
    const auto label = std::make_shared<TextFieldView>("00:00");
    label->SetHidden(true);
    content->AddSubview(label);
    window->SetLabel("Status", "ready");

    EXPECT_EQ(Printed(window),
              "[window] Views Print\n"
              "  Status: ready\n"
              "  Button Connect: 61x32\n"
              "  Segments View: [Chat] [Files] [camera (disabled)]\n");

    window->Show();
    const int before = window->GetPrintCount();
    testing::internal::CaptureStdout();
    label->SetHidden(false);
    button->SetEnabled(false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->GetPrintCount(), before + 2);
    // A change that leaves every line as it was prints nothing.
    content->MovePointer({20, 10});
    segments->SetFrameOrigin(0, 100);
    EXPECT_EQ(window->GetPrintCount(), before + 2);
    EXPECT_NE(Printed(window).find("  Button Connect: disabled, 61x32\n  Segments View: "
                                   "[Chat] [Files] [camera (disabled)]\n  Label: \"00:00\"\n"),
              std::string::npos);
    window->Hide();
}

// A session's thread rebuilds a toolbar menu while the main thread prints
// it: every reading is one whole set of items.
TEST(HeadlessViewTest, AMenuRebuiltWhileItIsReadIsReadWhole)
{
    HeadlessMenu menu("View", {"Quality"});
    const std::vector<std::string> shortItems = {"Quality"};
    const std::vector<std::string> longItems = {"Quality",     "Scale",         "Monitors",
                                                "Full screen", "Remote cursor", "Keyboard layout"};
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int round = 0; round < 20000; ++round)
            {
                menu.SetItems(round % 2 == 0 ? longItems : shortItems);
            }
            done = true;
        });
    int odd = 0;
    while (!done)
    {
        const std::vector<std::string> read = menu.GetItems();
        odd += read == shortItems || read == longItems ? 0 : 1;
    }
    writer.join();
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(menu.GetItems(), shortItems);
    EXPECT_EQ(HeadlessMenu(menu).GetItems(), shortItems);
}

TEST(HeadlessViewTest, APressReachesTheShownLabelFirstThenTheToolTip)
{
    const auto window = HeadlessWindow::Create("Views Press");
    window->SetFrame({0, 0, 400, 300});
    window->Show();
    std::vector<std::string> pressed;
    const auto tipOnly = std::make_shared<ButtonView>();
    tipOnly->SetToolTip("Chat");
    tipOnly->SetAction([&pressed] { pressed.push_back("tool tip button"); });
    window->GetContentView()->AddSubview(tipOnly);
    const auto segments = std::make_shared<SegmentedView>();
    segments->SetSegmentCount(2);
    segments->SetLabel("Chat", 0);
    segments->SetSegmentToolTip("Files", 1);
    segments->SetAction([&pressed](int segment)
                        { pressed.push_back("segment " + std::to_string(segment)); });
    window->GetContentView()->AddSubview(segments);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(HandleWindowCommandLine("press Views Press Chat"));
    EXPECT_TRUE(HandleWindowCommandLine("press Views Press Files"));
    segments->SetEnabled(false, 1);
    const auto refused = HandleWindowCommandLine("press Views Press Files");
    tipOnly->SetHidden(true);
    const auto hidden = HandleWindowCommandLine("press Views Press Nothing");
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(pressed, (std::vector<std::string>{"segment 0", "segment 1"}));
    EXPECT_FALSE(refused);
    EXPECT_EQ(hidden.refusal, "no button \"Nothing\" in window " +
                                  std::to_string(window->GetNumber()) +
                                  " \"Views Press\"; buttons: none; controls: \"Chat\", \"Files\"");
    window->Hide();
}

// A segment's menu is the window's menu of its title: a desktop view's
// choice of one of its entries runs that entry, as the menu bar's does, and
// what cannot be chosen there is refused here too.
TEST(HeadlessViewTest, AChoiceFromASegmentsMenuRunsTheWindowsEntryOfThatTitle)
{
    const auto window = HeadlessWindow::Create("Views Segment Menu");
    window->SetFrame({0, 0, 400, 300});
    std::vector<std::string> chosen;
    WindowMenuEntry full;
    full.title = "Full screen";
    full.action = [&chosen] { chosen.push_back("full screen"); };
    WindowMenuEntry refresh = full;
    refresh.title = "Refresh";
    refresh.enabled = false;
    window->SetMenus({WindowMenu{"View", {full, refresh}}});
    // A segment that opens its menu at a click, beside one that acts.
    class MenuSegments : public SegmentedView
    {
    protected:
        bool SendsActionFor(int segment) const override { return segment == 0; }
    };
    const auto segments = std::make_shared<MenuSegments>();
    segments->SetSegmentCount(2);
    segments->SetLabel("Close", 0);
    segments->SetLabel("View", 1);
    segments->SetMenu(
        std::make_shared<HeadlessMenu>("View", std::vector<std::string>{"Full screen", "Refresh"}),
        1);
    window->GetContentView()->AddSubview(segments);
    window->Show();

    ViewDescription described;
    segments->Describe(described);
    ASSERT_EQ(described.items.size(), 2u);
    EXPECT_EQ(described.items[1].menuTitle, "View");
    EXPECT_TRUE(described.items[1].opensMenu);
    EXPECT_FALSE(described.items[0].opensMenu);

    const auto choose = [&](int segment, const std::string& entry)
    {
        ViewAction action;
        action.kind = ViewAction::Kind::Choose;
        action.item = segment;
        action.text = entry;
        return window->ActOnView(segments->GetID(), action);
    };
    testing::internal::CaptureStdout();
    EXPECT_TRUE(choose(1, "Full screen"));
    EXPECT_FALSE(choose(1, "Refresh")) << "a disabled entry";
    EXPECT_FALSE(choose(1, "Scaled")) << "no such entry";
    EXPECT_FALSE(choose(0, "Full screen")) << "no menu";
    segments->SetEnabled(false, 1);
    EXPECT_FALSE(choose(1, "Full screen")) << "a disabled segment";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(chosen, (std::vector<std::string>{"full screen"}));
    window->Hide();
}

TEST(HeadlessViewTest, TheMoveVerbMovesThePointerOfAShownWindow)
{
    std::vector<std::string> trace;
    const auto window = HeadlessWindow::Create("Views Move");
    window->SetFrame({0, 0, 300, 200});
    const auto view = std::make_shared<TracingView>("box", trace);
    view->SetFrame({10, 10, 20, 20});
    window->GetContentView()->AddSubview(view);
    EXPECT_EQ(HandleWindowCommandLine("move Views Move 15 15").refusal,
              "window " + std::to_string(window->GetNumber()) + " \"Views Move\" is hidden");
    window->Show();
    EXPECT_EQ(HandleWindowCommandLine("move Views Move 15").refusal,
              "usage: move <window> <x> <y>");
    EXPECT_TRUE(HandleWindowCommandLine("move Views Move 15 12.5"));
    EXPECT_EQ(trace, (std::vector<std::string>{"entered box", "moved box 5,2"}));
    window->Hide();
}

TEST(HeadlessViewTest, TheToolbarPrintsItsItemsInOneLineAndNarrowsItsControls)
{
    const auto window = HeadlessWindow::Create("Views Toolbar");
    window->SetFrame({0, 0, 600, 400});
    const auto toolbar = std::make_shared<ToolbarView>();
    const auto close = std::make_shared<SegmentedView>();
    close->SetSegmentCount(1);
    close->SetLabel("Close", 0);
    close->SizeToFit();
    const auto time = std::make_shared<TextFieldView>("00:00 / 00:00");
    time->SizeToFit();
    toolbar->SetItems({{ToolbarView::ItemKind::Segments, close, 20, 51},
                       {ToolbarView::ItemKind::FlexibleSpace, nullptr, 0, 0},
                       {ToolbarView::ItemKind::Label, time, 95, 95},
                       {ToolbarView::ItemKind::Space, nullptr, 12, 12}});
    toolbar->SetFrame({0, 360, 600, 40});
    window->GetContentView()->AddSubview(toolbar);
    EXPECT_NE(Printed(window).find("  Toolbar: [Close] ~ \"00:00 / 00:00\" _\n"),
              std::string::npos);
    // 8 + 51 + 8 + flexible + 8 + 95 + 8 + 12 + 8 = 600.
    EXPECT_EQ(time->GetFrame().x, 600 - 8 - 12 - 8 - 95);
    // 180 points leave 140 for items that want 158: the segmented item gives
    // up the 18 points; at 150 it can give up only down to its minimum.
    toolbar->SetFrame({0, 360, 180, 40});
    EXPECT_EQ(close->GetFrame().width, 33);
    toolbar->SetFrame({0, 360, 150, 40});
    EXPECT_EQ(close->GetFrame().width, 20);
}

}  // namespace
}  // namespace klplatform
