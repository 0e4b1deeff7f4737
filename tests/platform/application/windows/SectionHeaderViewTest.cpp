/*
 * Tests a section header that sits in a window docked in a panel, where a press can fold the
 * section or close it. The fixture docks the window, records what the expand handler is told, and
 * reads the header's state from the text the panel prints. One test works through "press" lines
 * and that text, the other through button indexes and the description a desktop view draws from.
 * State carries over from step to step within a test, so the order of the presses matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/SectionHeaderView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{
namespace
{

// A window docked in a panel whose content is one section header.
struct HeaderFixture
{
    std::shared_ptr<HeadlessWindow> panel = HeadlessWindow::Create("Header Panel");
    std::shared_ptr<HeadlessWindow> widget = HeadlessWindow::Create("Header Chat");
    std::shared_ptr<SectionHeaderView> header = std::make_shared<SectionHeaderView>("Chat");
    std::vector<bool> toggles;
    int closes = 0;

    HeaderFixture()
    {
        widget->GetContentView()->AddSubview(header);
        // The handler captures this and writes to toggles, so the fixture must not be copied or
        // moved while the header can still be pressed.
        header->SetExpandHandler([this](bool expanded) { toggles.push_back(expanded); });
        widget->SetDockPanel(panel->GetNumber());
        panel->Show();
        widget->Show();
    }
    ~HeaderFixture() { panel->Hide(); }

    std::string PanelLine() const
    {
        for (const auto& [label, value] : PanelLines())
        {
            // The header's line has four leading spaces, as the docked window's content is
            // indented inside the panel; PanelLines cuts two and leaves two in the label.
            if (label == "  Header")
            {
                return value;
            }
        }
        return "(none)";
    }
    // Prints the panel anew and splits its indented lines at the first ": ". For "    Header: Chat
    // (expanded)" the colon is at 10, so the label is the 8 characters from 2 and the value starts
    // at 12. Lines without the indent or the colon are dropped.
    std::vector<std::pair<std::string, std::string>> PanelLines() const
    {
        testing::internal::CaptureStdout();
        panel->Print();
        const std::string text = testing::internal::GetCapturedStdout();
        std::vector<std::pair<std::string, std::string>> lines;
        std::size_t start = 0;
        while (start < text.size())
        {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            const std::size_t colon = line.find(": ");
            // The two leading spaces put the colon at 2 or later, so colon - 2 cannot wrap around.
            if (line.rfind("  ", 0) == 0 && colon != std::string::npos)
            {
                lines.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
            }
            // Text without a closing line break ends the loop here, since npos + 1 would be 0 and
            // start over.
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
};

// The header prints its state inside the panel; Collapse and Expand are
// pressed by what it shows, flip the state and tell the owner; Close shows
// and acts only with a close handler; a disabled header takes no press.
TEST(SectionHeaderViewTest, PrintsItsStateAndTakesItsButtons)
{
    HeaderFixture fixture;
    EXPECT_EQ(fixture.PanelLine(), "Chat (expanded)");

    struct Step
    {
        std::string line;
        bool acts;
        std::string printed;
    };
    // A press names the button as it is labelled now: while expanded there is no Expand to press,
    // and after Collapse there is no second Collapse. Close is refused as no close handler is set
    // yet.
    const std::vector<Step> steps = {
        {"press Header Chat Expand", false, "Chat (expanded)"},
        {"press Header Chat Collapse", true, "Chat (collapsed)"},
        {"press Header Chat Collapse", false, "Chat (collapsed)"},
        {"press Header Chat Close", false, "Chat (collapsed)"},
        {"press Header Chat Expand", true, "Chat (expanded)"},
    };
    for (const Step& step : steps)
    {
        const WindowCommandAnswer answer = HandleWindowCommandLine(step.line);
        EXPECT_EQ(answer.acted, step.acts) << step.line << ": " << answer.refusal;
        EXPECT_EQ(fixture.PanelLine(), step.printed) << step.line;
    }
    // The handler is told the new state, once for each accepted press; the three refused ones told
    // it nothing.
    EXPECT_EQ(fixture.toggles, (std::vector<bool>{false, true}));

    fixture.header->SetCloseHandler([&fixture] { ++fixture.closes; });
    fixture.header->SetFlashing(true);
    fixture.header->SetSectionHidden(true);
    EXPECT_EQ(fixture.PanelLine(), "Chat (expanded, hidden, flashing)");
    EXPECT_TRUE(HandleWindowCommandLine("press Header Chat Close").acted);
    EXPECT_EQ(fixture.closes, 1);

    fixture.header->SetEnabled(false);
    EXPECT_FALSE(HandleWindowCommandLine("press Header Chat Collapse").acted);
    // Index 1 is Close. Its handler is set, so it is the disabled state that refuses the press, by
    // action as by line.
    EXPECT_FALSE(fixture.header->Act(ViewAction{ViewAction::Kind::Press, 1, -1, "", false}));
    EXPECT_EQ(fixture.closes, 1);
    EXPECT_EQ(fixture.toggles.size(), 2u);
}

// What a desktop view draws: the title in the header's colour, the flash
// colour while flashing, the toggle's picture by state, Close only with a
// handler; its buttons act by index.
TEST(SectionHeaderViewTest, DescribesWhatADesktopViewDraws)
{
    HeaderFixture fixture;
    // The lock is held while the tree is described and given back on return, before the test acts
    // on the view again.
    const auto describe = [&fixture]
    {
        const auto lock = HeadlessView::ViewTreeLock();
        return fixture.header->DescribeTree();
    };
    ViewDescription described = describe();
    EXPECT_EQ(described.kind, ViewKind::SectionHeader);
    EXPECT_EQ(described.text, "Chat");
    EXPECT_TRUE(described.expanded);
    EXPECT_EQ(described.textColour, SectionHeaderView::kTextColour);
    EXPECT_EQ(described.fill, SectionHeaderView::kBackgroundColour);
    // Without a close handler the toggle is the one button; Close joins it as the second further
    // down.
    ASSERT_EQ(described.items.size(), 1u);
    // The picture shows what a press would do, not the present state: an expanded header offers
    // Collapse.
    EXPECT_EQ(described.items[0].picture, SectionHeaderView::kCollapsePictureName);

    fixture.header->SetCloseHandler([&fixture] { ++fixture.closes; });
    fixture.header->SetFlashing(true);
    // Index 0 is the toggle, so this press collapses the header.
    EXPECT_TRUE(fixture.widget->ActOnView(fixture.header->GetID(),
                                          ViewAction{ViewAction::Kind::Press, 0, -1, "", false}));
    described = describe();
    EXPECT_FALSE(described.expanded);
    EXPECT_TRUE(described.flashing);
    EXPECT_EQ(described.textColour, SectionHeaderView::kFlashColour);
    ASSERT_EQ(described.items.size(), 2u);
    EXPECT_EQ(described.items[0].title, "Expand");
    EXPECT_EQ(described.items[0].picture, SectionHeaderView::kExpandPictureName);
    EXPECT_EQ(described.items[1].picture, SectionHeaderView::kClosePictureName);
    EXPECT_TRUE(fixture.widget->ActOnView(fixture.header->GetID(),
                                          ViewAction{ViewAction::Kind::Press, 1, -1, "", false}));
    // There are two buttons, 0 and 1; an index past them is refused and the close count stays at
    // 1.
    EXPECT_FALSE(fixture.widget->ActOnView(fixture.header->GetID(),
                                           ViewAction{ViewAction::Kind::Press, 2, -1, "", false}));
    EXPECT_EQ(fixture.closes, 1);
}

}  // namespace
}  // namespace klplatform
