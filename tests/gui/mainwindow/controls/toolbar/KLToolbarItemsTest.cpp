#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/KLObservableObject.h"
#include "gui/mainwindow/controls/toolbar/KLToolbarItems.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ToolbarView.h"

namespace klgui
{
namespace
{

using klplatform::HeadlessMenu;

std::shared_ptr<KLToolbarItemParameter> ToolbarEntry(int type, std::string label,
                                                     std::string tooltip, int tag)
{
    auto entry = std::make_shared<KLToolbarItemParameter>();
    entry->type = type;
    entry->identifier = tooltip;
    entry->label = std::move(label);
    entry->tooltip = std::move(tooltip);
    entry->tag = tag;
    entry->position = tag;
    if (type == KLToolbarItemParameter::kSegmented)
    {
        entry->image = {entry->tooltip + "_image", 16, 16};
    }
    return entry;
}

TEST(KLToolbarItemsTest, ANewEntryIsAVisibleEnabledSegmentWithStandardPriority)
{
    const KLToolbarItemParameter entry;
    EXPECT_EQ(entry.type, KLToolbarItemParameter::kSegmented);
    EXPECT_TRUE(entry.enabled);
    EXPECT_FALSE(entry.hidden);
    EXPECT_EQ(entry.label, "");
    EXPECT_EQ(entry.tooltip, "");
    EXPECT_EQ(entry.visibilityPriority, 0);
    auto parent = std::make_shared<KLToolbarItemParameter>();
    parent->AddSubToolbarItemParameter(nullptr);
    EXPECT_EQ(KLToolbarItemParameter::ArrayOfToolbarItemParameter(parent).size(), 1U);
    parent->AddSubToolbarItemParameter(std::make_shared<KLToolbarItemParameter>());
    EXPECT_EQ(KLToolbarItemParameter::ArrayOfToolbarItemParameter(parent).size(), 2U);
}

TEST(KLToolbarItemsTest, ASingleSegmentShowsItsImageOnlyAndItsMenuFormIsTheToolTip)
{
    const auto close = ToolbarEntry(KLToolbarItemParameter::kSegmented, "Close", "Close", 1);
    close->visibilityPriority = 1000;
    const auto item =
        std::static_pointer_cast<KLToolbarSegmentedItem>(MakeToolbarItem(close, [](int) {}));
    const auto& control = *item->GetControl();
    EXPECT_EQ(control.GetLabel(0), "");
    EXPECT_TRUE(control.GetHideLabel());
    EXPECT_TRUE(control.GetHideMenuIndicator());
    ASSERT_TRUE(item->menuFormRepresentation);
    EXPECT_EQ(item->menuFormRepresentation->title, "Close");
    EXPECT_FALSE(item->menuFormRepresentation->submenu);
    // Full size with the label; the image-only size as the minimum.
    EXPECT_EQ(item->maxSize, (ItemSize{16 + 35 + 4 + 16, 24}));
    EXPECT_EQ(item->minSize, (ItemSize{32, 24}));
    EXPECT_EQ(item->visibilityPriority, 1000);
    EXPECT_EQ(item->label, "Close");
    EXPECT_EQ(item->Position(), 1);
}

TEST(KLToolbarItemsTest, AFirstSegmentWithAMenuGivesTheMenuFormItsSubmenuAndTag)
{
    const auto view = ToolbarEntry(KLToolbarItemParameter::kSegmented, "View", "View", 7);
    view->menu = std::make_shared<HeadlessMenu>(HeadlessMenu{"View", {"Quality"}});
    view->AddSubToolbarItemParameter(
        ToolbarEntry(KLToolbarItemParameter::kSegmented, "Chat", "Chat", 8));
    const auto item =
        std::static_pointer_cast<KLToolbarSegmentedItem>(MakeToolbarItem(view, [](int) {}));
    ASSERT_TRUE(item->menuFormRepresentation);
    EXPECT_EQ(item->menuFormRepresentation->submenu, view->menu);
    EXPECT_EQ(item->menuFormRepresentation->tag, 7);
    // Two segments keep their labels: minimum and maximum are the full size.
    EXPECT_EQ(item->minSize, item->maxSize);
    EXPECT_EQ(item->GetControl()->ShownSegments(), "[View ▾] [Chat]");
}

TEST(KLToolbarItemsTest, ABoundLabelIsAtMostThreeHundredPointsWide)
{
    const auto model = std::make_shared<KLObservableObject>();
    model->SetValue("sessionPlayerTimerLabel", std::string("00:00 / 00:00"));
    const auto entry = ToolbarEntry(KLToolbarItemParameter::kLabel, "", "Time", 3);
    entry->bindKey = "sessionPlayerTimerLabel";
    entry->bindObj = model;
    const auto item = std::static_pointer_cast<KLToolbarLabelItem>(MakeToolbarItem(entry, nullptr));
    const auto& field = *item->GetField();
    // Sized by the sample "1 234 567 890", then filled at once.
    EXPECT_EQ(item->minSize, (ItemSize{95, 17}));
    EXPECT_EQ(field.GetText(), "00:00 / 00:00");
    EXPECT_EQ(item->maxSize, (ItemSize{95, 17}));
    EXPECT_EQ(item->menuFormRepresentation->title, "00:00 / 00:00");
    EXPECT_FALSE(item->menuFormRepresentation->enabled);

    struct Case
    {
        std::string text;
        double fieldWidth;
        ItemSize maxSize;
    };
    const std::vector<Case> cases = {
        {std::string(42, 'x'), 298, {298, 17}},
        {std::string(43, 'x'), 300, {298, 17}},
        {std::string(60, 'x'), 300, {298, 17}},
        {"1:00", 32, {32, 17}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        model->SetValue("sessionPlayerTimerLabel", c.text);
        EXPECT_EQ(field.GetFrame().width, c.fieldWidth);
        EXPECT_EQ(item->maxSize, c.maxSize);
    }
    item->ObserveValue("otherKey", std::string("changed"));
    EXPECT_EQ(field.GetText(), "1:00");
    EXPECT_EQ(model->ObserverCount("sessionPlayerTimerLabel"), 1U);
}

TEST(KLToolbarItemsTest, ASpacerTakesItsWidthByOnePoint)
{
    const auto entry = ToolbarEntry(KLToolbarItemParameter::kSpacer, "", "Gap", 4);
    entry->typeSpecificInfo.width = 12;
    const auto item = MakeToolbarItem(entry, nullptr);
    ASSERT_TRUE(item->view);
    EXPECT_EQ(item->view->GetFrame(), (klplatform::WindowFrame{0, 0, 12, 1}));
    EXPECT_EQ(item->minSize, (ItemSize{12, 1}));
    EXPECT_EQ(item->GetTag(), 4);
    EXPECT_FALSE(item->menuFormRepresentation);
    const auto bare =
        MakeToolbarItem(ToolbarEntry(KLToolbarItemParameter::kSpacer, "", "Bare", 5), nullptr);
    EXPECT_FALSE(bare->view);
    EXPECT_FALSE(MakeToolbarItem(ToolbarEntry(9, "", "Nothing", 6), nullptr));
}

// A player's toolbar as a user sees it: one line in item order, segments
// that a press by label or tool tip reaches.
TEST(KLToolbarItemsTest, TheToolbarPrintsItsItemsAndTakesPressesOfItsSegments)
{
    const auto window = klplatform::HeadlessWindow::Create("Toolbar Player");
    window->SetFrame({0, 0, 800, 500});
    std::vector<int> clicked;
    const auto click = [&clicked](int tag) { clicked.push_back(tag); };
    const auto model = std::make_shared<KLObservableObject>();

    const auto close = ToolbarEntry(KLToolbarItemParameter::kSegmented, "Close", "Close", 1);
    const auto rewind = ToolbarEntry(KLToolbarItemParameter::kSegmented, "Rewind", "Rewind", 2);
    rewind->AddSubToolbarItemParameter(
        ToolbarEntry(KLToolbarItemParameter::kSegmented, "Play", "Play", 3));
    rewind->AddSubToolbarItemParameter(
        ToolbarEntry(KLToolbarItemParameter::kSegmented, "Forward", "Forward", 4));
    const auto time = ToolbarEntry(KLToolbarItemParameter::kLabel, "", "Time", 5);
    time->bindKey = "sessionPlayerTimerLabel";
    time->bindObj = model;
    model->SetValue("sessionPlayerTimerLabel", std::string("00:00 / 00:00"));
    const auto flexible = ToolbarEntry(KLToolbarItemParameter::kFlexibleSpace, "", "Flexible", 6);
    const auto gap = ToolbarEntry(KLToolbarItemParameter::kSpacer, "", "Gap", 7);
    gap->typeSpecificInfo.width = 12;

    std::vector<std::shared_ptr<ToolbarItem>> items;
    std::vector<klplatform::ToolbarView::Item> viewItems;
    for (const auto& entry : {close, flexible, rewind, flexible, time, gap})
    {
        items.push_back(MakeToolbarItem(entry, click));
        viewItems.push_back(items.back()->ToolbarViewItem());
    }
    const auto toolbar = std::make_shared<klplatform::ToolbarView>();
    toolbar->SetItems(viewItems);
    toolbar->SetFrame({0, 460, 800, 40});
    window->GetContentView()->AddSubview(toolbar);
    window->Show();

    testing::internal::CaptureStdout();
    window->Print();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "  Toolbar: [Close] ~ [Rewind] [Play] [Forward] ~ \"00:00 / 00:00\" _\n"),
              std::string::npos);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press Toolbar Player Play"));
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press Toolbar Player Close"));
    // Too narrow for the labels: the segments show and take their tool tips.
    toolbar->SetFrame({0, 460, 200, 40});
    window->Print();
    const std::string narrow = testing::internal::GetCapturedStdout();
    EXPECT_NE(narrow.find("  Toolbar: [Close] ~ [Rewind] [Play] [Forward] ~"), std::string::npos);
    const auto control = std::static_pointer_cast<KLToolbarSegmentedItem>(items[2])->GetControl();
    EXPECT_TRUE(control->GetHideLabel());
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press Toolbar Player Forward"));
    // A click on the first segment of the middle item.
    const auto frame = control->GetFrameInWindow();
    EXPECT_TRUE(window->Click(frame.x + 1, frame.y + 1));
    EXPECT_EQ(clicked, (std::vector<int>{3, 1, 4, 2}));
    testing::internal::CaptureStdout();
    window->Hide();
    testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace klgui
