#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/KLObservableObject.h"
#include "gui/mainwindow/controls/KLSegmentedControl.h"
#include "gui/mainwindow/controls/toolbar/KLToolbarItemParameter.h"

namespace klgui
{
namespace
{

using klplatform::HeadlessMenu;

std::shared_ptr<KLToolbarItemParameter> SegmentEntry(std::string label, std::string tooltip,
                                                     int tag, int position)
{
    auto entry = std::make_shared<KLToolbarItemParameter>();
    entry->label = std::move(label);
    entry->tooltip = std::move(tooltip);
    entry->tag = tag;
    entry->position = position;
    entry->image = {tooltip + "_image", 16, 16};
    return entry;
}

std::vector<std::string> Labels(const KLSegmentedControl& control)
{
    std::vector<std::string> labels;
    for (int segment = 0; segment < control.GetSegmentCount(); ++segment)
    {
        labels.push_back(control.GetLabel(segment));
    }
    return labels;
}

// View (with a menu), Chat and Files, each with a 16-point image.
struct ThreeSegments
{
    ThreeSegments()
    {
        view->menu = std::make_shared<HeadlessMenu>(HeadlessMenu{"View", {"Quality", "Scale"}});
        control->SetItemParameters({view, chat, files});
        control->Update();
    }
    std::shared_ptr<KLToolbarItemParameter> view = SegmentEntry("View", "View options", 10, 0);
    std::shared_ptr<KLToolbarItemParameter> chat = SegmentEntry("Chat", "Open the chat", 11, 1);
    std::shared_ptr<KLToolbarItemParameter> files = SegmentEntry("Files", "Send files", 12, 2);
    std::shared_ptr<KLSegmentedControl> control = std::make_shared<KLSegmentedControl>();
};

TEST(KLSegmentedControlTest, TheDisplayRuleShowsLabelsAndIndicatorsByTheTwoFlags)
{
    struct Case
    {
        bool hideLabel;
        bool hideIndicator;
        bool hasMenu;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {false, false, true, "View ▾"}, {true, false, true, "▾"},      {true, true, true, ""},
        {false, true, true, "View"},    {false, false, false, "View"}, {true, false, false, ""},
        {true, true, false, ""},        {false, true, false, "View"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.hideLabel) + std::to_string(c.hideIndicator) +
                     std::to_string(c.hasMenu));
        KLSegmentedCell cell;
        cell.SetHideLabel(c.hideLabel);
        cell.SetHideMenuIndicator(c.hideIndicator);
        EXPECT_EQ(cell.ToLabelString("View", c.hasMenu), c.shown);
    }
}

TEST(KLSegmentedControlTest, LabelsAreStoredOnceAndNeverDecoratedTwice)
{
    ThreeSegments fixture;
    auto& control = *fixture.control;
    EXPECT_EQ(Labels(control), (std::vector<std::string>{"View ▾", "Chat", "Files"}));
    for (int round = 0; round < 3; ++round)
    {
        control.SetHideLabel(true);
        control.SetHideMenuIndicator(true);
        control.SetHideLabel(false);
        control.SetHideMenuIndicator(false);
    }
    EXPECT_EQ(Labels(control), (std::vector<std::string>{"View ▾", "Chat", "Files"}));
    // Setting the shown label again, or a menu again, adds no second one.
    control.SetLabel(control.GetLabel(0), 0);
    control.SetMenu(nullptr, 0);
    EXPECT_EQ(control.GetLabel(0), "View");
    control.SetMenu(fixture.view->menu, 0);
    EXPECT_EQ(control.GetLabel(0), "View ▾");
    // A later label shows, but the stored one stays until the count is 0.
    control.SetLabel("Look", 1);
    EXPECT_EQ(control.GetLabel(1), "Look");
    control.SetHideLabel(true);
    control.SetHideLabel(false);
    EXPECT_EQ(control.GetLabel(1), "Chat");
    control.SetSegmentCount(0);
    control.SetSegmentCount(1);
    control.SetLabel("Look", 0);
    control.SetHideLabel(true);
    control.SetHideLabel(false);
    EXPECT_EQ(control.GetLabel(0), "Look");
}

TEST(KLSegmentedControlTest, NarrowingDropsLabelsThenIndicatorsAndWideningBringsThemBack)
{
    ThreeSegments fixture;
    auto& control = *fixture.control;
    // Full: 16 + label + 4 + image per segment: 78 + 64 + 71. Without labels
    // 43 + 32 + 32; without indicators as well 3 x 32.
    struct Step
    {
        double width;
        bool labelsHidden;
        bool indicatorsHidden;
        double fitted;
        std::string segments;
    };
    const std::vector<Step> steps = {
        {300, false, false, 213, "[View ▾] [Chat] [Files]"},
        {200, true, false, 107, "[▾] [Open the chat] [Send files]"},
        {100, true, true, 96, "[View options] [Open the chat] [Send files]"},
        // Room for the indicators, not for the labels.
        {110, true, false, 107, "[▾] [Open the chat] [Send files]"},
        // Exactly the width with indicators: no room to spare, so they go.
        {107, true, true, 96, "[View options] [Open the chat] [Send files]"},
        {213, false, false, 213, "[View ▾] [Chat] [Files]"},
        {212, true, false, 107, "[▾] [Open the chat] [Send files]"},
        {500, false, false, 213, "[View ▾] [Chat] [Files]"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.width);
        control.SetFrame({50, 60, step.width, 40});
        EXPECT_EQ(control.GetHideLabel(), step.labelsHidden);
        EXPECT_EQ(control.GetHideMenuIndicator(), step.indicatorsHidden);
        // The requested origin is ignored; the height is the control's own.
        EXPECT_EQ(control.GetFrame(), (klplatform::WindowFrame{0, 0, step.fitted, 24}));
        EXPECT_EQ(control.ShownSegments(), step.segments);
    }
}

TEST(KLSegmentedControlTest, HidingAnEntryByTagRebuildsOnlyOnAChange)
{
    ThreeSegments fixture;
    auto& control = *fixture.control;
    control.SegmentedView::SetLabel("marker", 0);
    control.SetHiddenForToolbarSegmentTag(false, 10);
    EXPECT_EQ(control.GetLabel(0), "marker");
    control.SetHiddenForToolbarSegmentTag(true, 10);
    EXPECT_EQ(Labels(control), (std::vector<std::string>{"Chat", "Files"}));
    EXPECT_EQ(control.GetTag(0), 11);
    const auto menu = std::make_shared<HeadlessMenu>(HeadlessMenu{"Files", {"Send", "Get"}});
    control.SetMenuForToolbarSegmentTag(menu, 12);
    EXPECT_EQ(Labels(control), (std::vector<std::string>{"Chat", "Files ▾"}));
    EXPECT_FALSE(control.IsEnabledForSegment(-1));
    EXPECT_FALSE(control.IsEnabledForSegment(2));
    EXPECT_TRUE(control.IsEnabledForSegment(1));
}

TEST(KLSegmentedControlTest, BindingsEnableTheRecordedSegmentAndAreObservedOncePerRebuild)
{
    ThreeSegments fixture;
    const auto model = std::make_shared<KLObservableObject>();
    fixture.chat->bindKey = "chatEnabled";
    fixture.chat->bindObj = model;
    fixture.files->bindKey = "filesEnabled";  // no object: no observation
    const auto timer = SegmentEntry("00:00", "Time", 13, 3);
    timer->bindKey = "sessionPlayerTimerLabel";
    timer->bindObj = model;
    auto& control = *fixture.control;
    control.SetItemParameters({fixture.view, fixture.chat, fixture.files, timer});
    control.Update();
    control.Update();
    EXPECT_EQ(control.ObservationCount(), 2U);
    EXPECT_EQ(model->ObserverCount("chatEnabled"), 1U);
    EXPECT_EQ(model->ObserverCount("sessionPlayerTimerLabel"), 1U);
    EXPECT_EQ(model->ObserverCount("filesEnabled"), 0U);

    model->SetValue("chatEnabled", false);
    EXPECT_FALSE(control.IsEnabledForSegment(1));
    EXPECT_TRUE(control.IsEnabledForSegment(0));
    EXPECT_TRUE(control.IsEnabledForSegment(2));
    EXPECT_FALSE(fixture.chat->enabled);
    model->SetValue("chatEnabled", std::string("YES"));
    EXPECT_TRUE(control.IsEnabledForSegment(1));

    model->SetValue("sessionPlayerTimerLabel", std::string("01:02 / 10:00"));
    EXPECT_EQ(control.GetLabel(3), "01:02 / 10:00");
    EXPECT_EQ(control.GetFrame().width, control.FittingWidth());

    // Hiding an entry before the bound one shifts its segment, and the new
    // binding follows.
    control.SetHiddenForToolbarSegmentTag(true, 10);
    model->SetValue("chatEnabled", false);
    EXPECT_FALSE(control.IsEnabledForSegment(0));
    EXPECT_TRUE(control.IsEnabledForSegment(1));
    EXPECT_EQ(model->ObserverCount("chatEnabled"), 1U);

    fixture.control.reset();
    EXPECT_EQ(model->ObserverCount("chatEnabled"), 0U);
}

TEST(KLSegmentedControlTest, ASegmentWithAMenuOpensItInsteadOfSendingTheAction)
{
    ThreeSegments fixture;
    auto& control = *fixture.control;
    std::vector<int> sent;
    control.SetAction([&sent](int segment) { sent.push_back(segment); });
    EXPECT_TRUE(control.ClickSegment(0));
    EXPECT_EQ(control.GetOpenMenuSegment(), 0);
    EXPECT_EQ(control.ShownSegment(0), "View ▾ (menu: Quality, Scale)");
    EXPECT_TRUE(control.ClickSegment(2));
    control.SetEnabled(false, 1);
    EXPECT_FALSE(control.ClickSegment(1));
    EXPECT_FALSE(control.ClickSegment(5));
    EXPECT_EQ(sent, (std::vector<int>{2}));
    EXPECT_FALSE(control.AcceptsFirstResponder());
}

}  // namespace
}  // namespace klgui
