#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "gui/mainwindow/controls/KLViewCrossfader.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace klgui
{
namespace
{

using klplatform::WindowFrame;
using namespace std::chrono_literals;

// A window of 400 x 300 at y = 300 whose container (flexible bottom margin)
// shows a 200-point pane at the top of the content.
struct PaneWindow
{
    PaneWindow()
    {
        window->SetFrame({100, 300, 400, 300});
        container->SetFrame({0, 100, 400, 200});
        container->SetAutoresizingMask(8);
        window->GetContentView()->AddSubview(container);
        crossfader.SetAnimationContentSubview(container);
        general->SetFrameSize(400, 200);
        crossfader.ShowView(general, false);
    }

    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<klplatform::HeadlessWindow> window =
        klplatform::HeadlessWindow::Create("Preferences Panes");
    std::shared_ptr<klplatform::HeadlessView> container =
        std::make_shared<klplatform::HeadlessView>();
    std::shared_ptr<PaneView> general = std::make_shared<PaneView>("General");
    KLViewCrossfader crossfader{timers};
};

std::string PaneLine(const PaneView& pane)
{
    const auto line = pane.PrintedLine();
    return line->first + ": " + line->second;
}

TEST(KLViewCrossfaderTest, AGrowingCrossfadeKeepsTheTopEdgeAndEndsAfterAQuarterSecond)
{
    PaneWindow fixture;
    EXPECT_EQ(fixture.window->GetFrame(), (WindowFrame{100, 300, 400, 300}));
    const auto security = std::make_shared<PaneView>("Security");
    security->SetFrameSize(300, 300);
    fixture.crossfader.ShowView(security, true);

    // At once: the container is 100 points taller, downwards; both panes
    // fade; the window has not moved yet.
    EXPECT_EQ(fixture.container->GetFrame(), (WindowFrame{0, 0, 400, 300}));
    EXPECT_EQ(security->GetFrame(), (WindowFrame{0, 0, 400, 300}));
    EXPECT_EQ(PaneLine(*security), "Pane: Security (fading in)");
    EXPECT_EQ(PaneLine(*fixture.general), "Pane: General (fading out)");
    EXPECT_EQ(fixture.window->GetFrame(), (WindowFrame{100, 300, 400, 300}));
    fixture.timers->Advance(249ms);
    EXPECT_TRUE(fixture.crossfader.IsAnimating());
    fixture.timers->Advance(1ms);

    // The window grew by 100 with its top edge at 600; the old pane is gone.
    EXPECT_FALSE(fixture.crossfader.IsAnimating());
    EXPECT_EQ(fixture.window->GetFrame(), (WindowFrame{100, 200, 400, 400}));
    EXPECT_EQ(fixture.container->GetSubviews().size(), 1U);
    EXPECT_EQ(PaneLine(*security), "Pane: Security");
    EXPECT_FALSE(fixture.general->GetSuperview());
}

TEST(KLViewCrossfaderTest, AShrinkingCrossfadeShrinksTheContainerOnlyAtTheEnd)
{
    PaneWindow fixture;
    const auto small = std::make_shared<PaneView>("Small");
    small->SetFrameSize(400, 120);
    fixture.crossfader.ShowView(small, true);
    EXPECT_EQ(fixture.container->GetFrame(), (WindowFrame{0, 100, 400, 200}));
    EXPECT_EQ(small->GetFrame().y, 80);
    fixture.timers->Advance(250ms);
    EXPECT_EQ(fixture.container->GetFrame(), (WindowFrame{0, 180, 400, 120}));
    EXPECT_EQ(small->GetFrame().y, 0);
    EXPECT_EQ(fixture.window->GetFrame(), (WindowFrame{100, 380, 400, 220}));
}

TEST(KLViewCrossfaderTest, TheWindowStopsAtTheVisibleBottomAndTheSamePaneChangesNothing)
{
    PaneWindow fixture;
    fixture.window->SetFrame({100, 50, 400, 300});
    const auto tall = std::make_shared<PaneView>("Tall");
    tall->SetFrameSize(400, 500);
    // Without crossfade the window takes its frame at once.
    fixture.crossfader.ShowView(tall, false);
    EXPECT_FALSE(fixture.crossfader.IsAnimating());
    EXPECT_EQ(fixture.window->GetFrame(), (WindowFrame{100, 0, 400, 600}));
    fixture.crossfader.ShowView(tall, true);
    EXPECT_FALSE(fixture.crossfader.IsAnimating());
    EXPECT_EQ(fixture.window->GetFrame(), (WindowFrame{100, 0, 400, 600}));
}

TEST(KLViewCrossfaderTest, APaneTallerThanTheLimitIsShownInAScrollViewAtItsTop)
{
    struct Case
    {
        double paneHeight;
        bool wrapped;
    };
    for (const Case c : {Case{600, true}, Case{500, false}})
    {
        SCOPED_TRACE(c.paneHeight);
        PaneWindow fixture;
        const auto pane = std::make_shared<PaneView>("Long");
        pane->SetFrameSize(400, c.paneHeight);
        fixture.crossfader.ShowView(pane, true, 500);
        const auto shown = fixture.container->GetSubviews().back();
        const auto scroll = std::dynamic_pointer_cast<ScrollView>(shown);
        ASSERT_EQ(scroll != nullptr, c.wrapped);
        if (!scroll)
        {
            EXPECT_EQ(shown, pane);
            continue;
        }
        EXPECT_EQ(scroll->GetFrame().height, 500);
        EXPECT_EQ(scroll->GetDocumentView(), pane);
        EXPECT_EQ(pane->GetFrame().width, 400 - ScrollView::kScrollerWidth);
        EXPECT_EQ(scroll->GetClipOriginY(), 100);
        EXPECT_TRUE(scroll->HasVerticalScroller());
        EXPECT_FALSE(scroll->HasHorizontalScroller());
        EXPECT_EQ(PaneLine(*pane), "Pane: Long (fading in)");
    }
}

TEST(KLViewCrossfaderTest, ANewCrossfadeStopsTheRunningOne)
{
    PaneWindow fixture;
    const auto first = std::make_shared<PaneView>("First");
    first->SetFrameSize(400, 200);
    const auto second = std::make_shared<PaneView>("Second");
    second->SetFrameSize(400, 200);
    fixture.crossfader.ShowView(first, true);
    fixture.timers->Advance(100ms);
    fixture.crossfader.ShowView(second, true);
    EXPECT_FALSE(fixture.general->GetSuperview());
    EXPECT_EQ(PaneLine(*first), "Pane: First (fading out)");
    fixture.timers->Advance(250ms);
    EXPECT_EQ(fixture.container->GetSubviews(),
              (std::vector<std::shared_ptr<klplatform::HeadlessView>>{second}));
    EXPECT_EQ(fixture.crossfader.Frame(), fixture.container->GetFrame());
}

TEST(KLViewCrossfaderTest, TheFocusMovesIntoTheNewPaneWhenTheSwapIsDone)
{
    using klplatform::ButtonView;
    PaneWindow fixture;
    // Without crossfade the pane has the focus at once, and the key views
    // form a loop through the container and the pane.
    EXPECT_EQ(fixture.window->GetFirstResponder(), fixture.general);
    EXPECT_EQ(fixture.container->GetNextKeyView(), fixture.general);
    EXPECT_EQ(fixture.general->GetNextKeyView(), fixture.container);

    // A pane whose builder links it to its first button; a disabled and a
    // hidden button are left out of the loop.
    const auto security = std::make_shared<PaneView>("Security");
    security->SetFrameSize(400, 200);
    const auto apply = std::make_shared<ButtonView>("Apply");
    const auto locked = std::make_shared<ButtonView>("Locked");
    locked->SetEnabled(false);
    const auto hidden = std::make_shared<ButtonView>("Hidden");
    hidden->SetHidden(true);
    const auto revert = std::make_shared<ButtonView>("Revert");
    for (const auto& button : {apply, locked, hidden, revert})
    {
        security->AddSubview(button);
    }
    security->SetNextKeyView(apply);
    fixture.crossfader.ShowView(security, true);

    // While it fades in, the old pane keeps the focus.
    EXPECT_EQ(fixture.window->GetInitialFirstResponder(), security);
    EXPECT_EQ(fixture.window->GetFirstResponder(), fixture.general);
    fixture.timers->Advance(250ms);
    EXPECT_EQ(fixture.window->GetFirstResponder(), apply);
    EXPECT_EQ(security->GetNextKeyView(), apply);
    EXPECT_EQ(apply->GetNextKeyView(), revert);
    EXPECT_EQ(revert->GetNextKeyView(), fixture.container);
    EXPECT_FALSE(locked->GetNextKeyView());

    fixture.window->Show();
    testing::internal::CaptureStdout();
    fixture.window->Print();
    fixture.crossfader.ShowView(fixture.general, false);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("  Focus: Button Apply\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  Focus: Pane General\n"), std::string::npos) << printed;
    fixture.window->Hide();
}

}  // namespace
}  // namespace klgui
