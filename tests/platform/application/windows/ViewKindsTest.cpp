/*
 * Checks the views a HeadlessWindow can hold from the sides on which they are seen: the lines they
 * print, the state a desktop view draws from, and the actions that come back to them by id. Most
 * tests build a window, add views to its content view and compare exact strings, node fields or a
 * trace written by the views' handlers. Actions need a shown window, so Show() comes before those
 * that must succeed. Printing goes to standard output, and GoogleTest allows one capture of it at
 * a time, so each capture has to end before the next begins.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/menus/StatusItem.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/TableView.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/platform/application/windows/CountingWindowView.h"

namespace klplatform
{
namespace
{

// Opens a capture of its own, so a test that is already capturing must end that capture before it
// calls this.
std::string PrintOf(const std::shared_ptr<HeadlessWindow>& window)
{
    testing::internal::CaptureStdout();
    window->Print();
    return testing::internal::GetCapturedStdout();
}

// Builds an action in one expression. Items, tabs and columns are addressed by index, table rows
// by their key in `text`, and -1 fills the index where a kind does not use it. For example,
// Did(Kind::Select, -1, "b", true) selects row "b" with the add flag set.
ViewAction Did(ViewAction::Kind kind, int index = -1, std::string text = "", bool add = false)
{
    ViewAction action;
    action.kind = kind;
    action.index = index;
    action.text = std::move(text);
    action.add = add;
    return action;
}

// The first node of that name, depth first.
const ViewDescription* FindNode(const ViewDescription& node, const std::string& name)
{
    if (node.name == name)
    {
        return &node;
    }
    for (const auto& child : node.children)
    {
        if (const auto* found = FindNode(child, name))
        {
            return found;
        }
    }
    // No node has the name. The tests assert that the result is not null before they read it,
    // because a failed ASSERT ends the test while a failed EXPECT would go on to the bad pointer.
    return nullptr;
}

// A window whose labels are real elements prints exactly what a window of
// labels printed, in the same order, and its labels read back the same.
TEST(ViewKindsTest, ElementsPrintAsTheLabelsTheyReplace)
{
    // Both windows get the same title, so that it cannot make a difference when the two prints are
    // compared as whole strings.
    const auto labels = HeadlessWindow::Create("Kinds Labels");
    labels->SetLabel("ID", "123 456 789");
    labels->SetLabel("Status image", "connection_state_green");
    labels->SetLabel("Header box", "fill KLModuleHeaderBoxBackgoundColor, border B");
    labels->SetLabel("Preferences button", "module_preferences");
    // A label without a value is the counterpart of the editable field below, which has no text
    // yet.
    labels->SetLabel("Partner", "");
    labels->SetLabel("Sending", "42%");

    const auto views = HeadlessWindow::Create("Kinds Labels");
    // The views are arranged in the order in which the labels were set, since the comparison is
    // sensitive to the order of the lines.
    const auto stack = std::make_shared<StackView>();
    views->GetContentView()->AddSubview(stack);
    stack->AddArranged(std::make_shared<TextView>("ID", "123 456 789", TextStyle::LargeID));
    stack->AddArranged(std::make_shared<ImageView>("Status image", "connection_state_green"));
    stack->AddArranged(
        std::make_shared<ColourBoxView>("Header box", "KLModuleHeaderBoxBackgoundColor", "B"));
    stack->AddArranged(std::make_shared<ImageButtonView>(
        "Preferences button", PictureStates{"module_preferences", "", "", ""}, "Preferences"));
    stack->AddArranged(std::make_shared<EditableFieldView>("Partner"));
    const auto progress = std::make_shared<ProgressView>("Sending");
    // 0.429 is 42.9 percent and has to print as "42%": the fraction is dropped, not rounded up to
    // 43.
    progress->SetProgress(0.429);
    stack->AddArranged(progress, ViewAlignment::Fill);

    EXPECT_EQ(PrintOf(labels), PrintOf(views));
    EXPECT_EQ(views->GetLabel("Status image"), "connection_state_green");
    EXPECT_EQ(views->GetLabel("Sending"), "42%");
    // Six named views are in the stack, but only the editable one may count as a text field.
    EXPECT_EQ(views->GetTextFieldNames(), std::vector<std::string>{"Partner"});
}

TEST(ViewKindsTest, TheStateCarriesEachKindWithItsNamesAndStates)
{
    const auto window = HeadlessWindow::Create("Kinds State");
    window->SetFrame({0, 0, 400, 300});
    window->SetLabel("Status", "Ready");
    // The second field is the button's key. A carriage return makes Connect the default button and
    // an escape makes Cancel the cancel button, which the state reports as isDefault and isCancel.
    window->SetButtons({{"Connect", "\r", true, [] {}}, {"Cancel", "\x1b", true, [] {}}});
    const auto content = window->GetContentView();
    const auto id = std::make_shared<TextView>("ID", "1 2 3", TextStyle::LargeID);
    id->SetTextColour("KLModuleIDColor");
    content->AddSubview(id);
    const auto box = std::make_shared<ColourBoxView>("Header box", "Fill", "Border");
    // The box gets a frame and the ID text gets none, so the state can be checked for both: a
    // frame that arrives with y at 250 and one that is absent.
    box->SetFrame({0, 250, 400, 50});
    content->AddSubview(box);
    const auto secret = std::make_shared<EditableFieldView>("Password", true);
    content->AddSubview(secret);
    // Seven characters go in and the state shows four stars, so the mask does not follow the
    // length of the secret. The view itself still returns the plain text.
    secret->Edit("hunter2");
    const auto message = std::make_shared<EditableFieldView>("Message");
    message->SetMultiLine(true);
    content->AddSubview(message);
    message->Edit("Dear Ann,\nsee you");

    const WindowState state = window->GetState();
    // Guards the front() and back() calls that follow, which are undefined on an empty list.
    ASSERT_GE(state.content.children.size(), 3u);
    // The label set on the window itself comes first in the tree, as a Row inside a node named
    // "Record"; the buttons come last, in a row of their own.
    EXPECT_EQ(state.content.children.front().name, "Record");
    EXPECT_EQ(state.content.children.front().children.at(0).kind, ViewKind::Row);
    EXPECT_EQ(state.content.children.back().kind, ViewKind::ButtonRow);
    EXPECT_TRUE(state.content.children.back().children.at(0).isDefault);
    EXPECT_TRUE(state.content.children.back().children.at(1).isCancel);

    const auto* idNode = FindNode(state.content, "ID");
    ASSERT_NE(idNode, nullptr);
    EXPECT_EQ(idNode->kind, ViewKind::Text);
    EXPECT_EQ(idNode->style, TextStyle::LargeID);
    EXPECT_EQ(idNode->textColour, "KLModuleIDColor");
    EXPECT_FALSE(idNode->frame) << "a view without a size is stacked";
    const auto* boxNode = FindNode(state.content, "Header box");
    ASSERT_NE(boxNode, nullptr);
    ASSERT_TRUE(boxNode->frame);
    EXPECT_EQ(boxNode->frame->y, 250);
    EXPECT_EQ(boxNode->fill, "Fill");
    const auto* secretNode = FindNode(state.content, "Password");
    ASSERT_NE(secretNode, nullptr);
    EXPECT_EQ(secretNode->kind, ViewKind::SecureField);
    EXPECT_EQ(secretNode->text, "****") << "the secret never leaves the model";
    EXPECT_EQ(secret->GetText(), "hunter2");
    // A field of several lines keeps its line breaks and prints each as
    // "\n", so that the printed line stays one line.
    const auto* messageNode = FindNode(state.content, "Message");
    ASSERT_NE(messageNode, nullptr);
    EXPECT_EQ(messageNode->kind, ViewKind::TextField);
    EXPECT_TRUE(messageNode->wraps);
    EXPECT_EQ(messageNode->text, "Dear Ann,\nsee you");
    std::vector<std::pair<std::string, std::string>> lines;
    message->AppendPrintedLines(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "Dear Ann,\\nsee you");
}

// What a person does in a desktop view reaches the view as the matching
// verb would, and nothing reaches a hidden, disabled or foreign view.
// A divider stays between the panes' least extents, measured on the
// split's length; where both cannot be kept, the first pane's wins.
TEST(ViewKindsTest, ADividerKeepsThePanesMinimums)
{
    // The split's length is handed to ConstrainDivider() with each call, so these splits need
    // neither a window nor a frame.
    SplitView sideBySide(StackAxis::Horizontal);
    sideBySide.SetPaneMinimums(350, 350);
    SplitView aboveLog(StackAxis::Vertical);
    aboveLog.SetPaneMinimums(305, 95);
    // Without minimums the divider is held only between 0 and the full length: -5 becomes 0, and
    // 520 on a length of 500 becomes 500.
    SplitView free(StackAxis::Horizontal);
    struct Case
    {
        // A reference, so the splits have to outlive the table of cases.
        const SplitView& split;
        double extent;
        double proposed;
        double kept;
    };
    // With minimums of 350 and 350 on a length of 900 the divider may lie from 350 to 900 - 350 =
    // 550, so 100 becomes 350 and 800 becomes 550. On 600 the upper limit would be 250, below the
    // lower one, and the first pane keeps its 350. The log split allows 305 to 620 - 95 = 525.
    const Case cases[] = {
        {sideBySide, 900, 450, 450}, {sideBySide, 900, 100, 350}, {sideBySide, 900, 800, 550},
        {sideBySide, 600, 400, 350}, {aboveLog, 620, 300, 305},   {aboveLog, 620, 600, 525},
        {aboveLog, 620, 400, 400},   {free, 500, -5, 0},          {free, 500, 520, 500},
    };
    for (const Case& each : cases)
    {
        EXPECT_EQ(each.split.ConstrainDivider(each.proposed, each.extent), each.kept)
            << each.extent << " " << each.proposed;
    }
    ViewDescription described;
    // The description carries the minimums on to a desktop view, the first as leading and the
    // second as trailing.
    aboveLog.Describe(described);
    EXPECT_EQ(described.minimumLeading, 305);
    EXPECT_EQ(described.minimumTrailing, 95);
}

TEST(ViewKindsTest, ActionsReachTheViewsThroughTheWindow)
{
    const auto window = HeadlessWindow::Create("Kinds Actions");
    const auto content = window->GetContentView();
    // The handlers write here in the order in which they run, so one comparison at the end shows
    // which actions arrived and that the refused ones left nothing. Showing a tab has no handler
    // in this test and is checked in the print instead.
    std::vector<std::string> trace;
    const auto button = std::make_shared<ImageButtonView>(
        "Chat", PictureStates{"control_chat_icon", "", "", ""}, "Chat");
    button->SetAction([&trace] { trace.push_back("chat"); });
    const auto check = std::make_shared<CheckBoxView>("Remember", "Remember me");
    check->SetToggleHandler([&trace](bool on) { trace.push_back(on ? "on" : "off"); });
    const auto popUp = std::make_shared<PopUpView>("Quality");
    popUp->SetItems({"Automatic", "Speed", "Quality"});
    popUp->SetChoiceHandler([&trace](int index)
                            { trace.push_back("quality " + std::to_string(index)); });
    const auto field = std::make_shared<EditableFieldView>("Partner ID");
    field->SetEditHandler([&trace](const std::string& text) { trace.push_back("id " + text); });
    const auto table = std::make_shared<TableView>("Local");
    // The first field is the key that the select and open handlers receive. The second holds the
    // cells, printed with " | " between them, so the empty second cell of "b" leaves nothing after
    // its bar.
    table->SetRows(
        {{"a", {"a.txt", "3 B"}, "file", false, {}, {}}, {"b", {"b", ""}, "folder", true, {}, {}}});
    table->SetSelectHandler(
        [&trace](const std::string& key, bool add)
        {
            trace.push_back("select " + key + (add ? " +" : ""));
            return true;
        });
    table->SetOpenHandler(
        [&trace](const std::string& key)
        {
            trace.push_back("open " + key);
            return true;
        });
    table->SetSortHandler([&trace](int column)
                          { trace.push_back("sort " + std::to_string(column)); });
    const auto tabs = std::make_shared<TabView>("Pages");
    tabs->AddTab("General", std::make_shared<TextView>("General text", "g"));
    tabs->AddTab("Advanced", std::make_shared<TextView>("Advanced text", "a"));
    for (const auto& view :
         std::vector<std::shared_ptr<HeadlessView>>{button, check, popUp, field, table, tabs})
    {
        content->AddSubview(view);
    }

    using Kind = ViewAction::Kind;
    // This press comes before Show() and must leave no entry, so the trace holds "chat" once, from
    // the press that follows.
    EXPECT_FALSE(window->ActOnView(button->GetID(), Did(Kind::Press))) << "hidden window";
    window->Show();
    // Catches whatever the actions print. The text is thrown away before PrintOf() is called,
    // which needs the capture for itself.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(window->ActOnView(button->GetID(), Did(Kind::Press)));
    EXPECT_TRUE(window->ActOnView(check->GetID(), Did(Kind::Press)));
    EXPECT_TRUE(window->ActOnView(popUp->GetID(), Did(Kind::Choose, 2)));
    // Three items have the indices 0 to 2, so 3 is refused, and the choice stays on "Quality", as
    // the print shows.
    EXPECT_FALSE(window->ActOnView(popUp->GetID(), Did(Kind::Choose, 3))) << "no such item";
    EXPECT_TRUE(window->ActOnView(field->GetID(), Did(Kind::Edit, -1, "123")));
    EXPECT_TRUE(window->ActOnView(table->GetID(), Did(Kind::Select, -1, "b", true)));
    EXPECT_TRUE(window->ActOnView(table->GetID(), Did(Kind::Open, -1, "b")));
    EXPECT_TRUE(window->ActOnView(table->GetID(), Did(Kind::Sort, 1)));
    EXPECT_TRUE(window->ActOnView(tabs->GetID(), Did(Kind::ShowTab, 1)));
    // Goes by the field's name instead of its id, yet ends in the same edit handler and adds "id
    // 456" to the trace.
    EXPECT_TRUE(window->EditTextField("Partner ID", "456")) << "the set line reaches the field";
    // From here on the window is visible and the refusal has to come from the view: one is
    // disabled, one is hidden and one was never added to this window.
    button->SetEnabled(false);
    EXPECT_FALSE(window->ActOnView(button->GetID(), Did(Kind::Press)));
    check->SetHidden(true);
    EXPECT_FALSE(window->ActOnView(check->GetID(), Did(Kind::Press)));
    const auto elsewhere = std::make_shared<CheckBoxView>("Elsewhere", "x");
    EXPECT_FALSE(window->ActOnView(elsewhere->GetID(), Did(Kind::Press)));
    testing::internal::GetCapturedStdout();
    const std::string printed = PrintOf(window);

    EXPECT_EQ(trace, (std::vector<std::string>{"chat", "on", "quality 2", "id 123", "select b +",
                                               "open b", "sort 1", "id 456"}));
    EXPECT_NE(printed.find("  Chat: control_chat_icon (disabled)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  Quality: Quality \xe2\x96\xbe\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  Local 1: a.txt | 3 B\n  Local 2: b |  (selected)\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("  Pages: [General] [Advanced (chosen)]\n  Advanced text: a\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("General text"), std::string::npos) << "only the chosen tab prints";
    EXPECT_EQ(printed.find("Remember"), std::string::npos) << "a hidden view prints nothing";
}

// A change that prints nothing new (a tool tip, a picture of an unnamed
// view) still reaches a desktop view, and never the printer; setting what
// a view has already (a video tile's line set again with each picture)
// reaches neither.
TEST(ViewKindsTest, AChangeThatPrintsNothingNewStillReachesADesktopView)
{
    const auto window = HeadlessWindow::Create("Kinds Redraw");
    // Made from a picture alone, the view has no name and thus no printed line that a new picture
    // could change.
    const auto logo = std::make_shared<ImageView>(ImageRef{"module_logo", 32, 32});
    window->GetContentView()->AddSubview(logo);
    testing::internal::CaptureStdout();
    window->Show();
    const auto view = std::make_shared<CountingWindowView>();
    // Added after Show() and removed before Hide(), so that showing and closing the window stay
    // out of the count.
    AddWindowView(view);
    logo->SetToolTip("Our logo");
    logo->SetPicture("module_logo_custom");
    // The three calls from here on set what the view already has. Only the first tool tip and the
    // new picture may count, which makes 2.
    logo->SetToolTip("Our logo");
    logo->SetName(logo->GetName());
    logo->SetPicture("module_logo_custom");
    RemoveWindowView(view);
    window->Hide();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(view->changes, 2);
    EXPECT_EQ(printed, "[window] Kinds Redraw\n[window closed] Kinds Redraw\n");
}

// Rows at a fixed height lie from the top down below the header: the
// pointer finds the row it is over (never in the header, left or right of
// the table or below the last row), and a row drawn as a picture-and-text
// cell prints what it shows.
TEST(ViewKindsTest, ATableFindsTheRowUnderThePointerAndPrintsItsCells)
{
    const auto window = HeadlessWindow::Create("Kinds Rows");
    const auto table = std::make_shared<TableView>("People");
    // The table lies 10 to the right and 20 up in the window. RowKeyAt() and RowFrame() work from
    // the table's own lower left corner, while the pointer moves further down are given in the
    // window's coordinates.
    table->SetFrame({10, 20, 200, 100});
    window->GetContentView()->AddSubview(table);
    TableRow ann;
    ann.key = "ann";
    ann.cells = {"Ann"};
    // The names of the pictures and the mouse-over flag make up the printed value, "picture, arrow
    // (mouse over)", under the label "Row Ann".
    TableCellDrawing cell;
    cell.label = "Ann";
    cell.leading.name = "picture";
    cell.arrow.name = "arrow";
    cell.mouseOver = true;
    ann.cell = cell;
    TableRow ben;
    ben.key = "ben";
    ben.cells = {"Ben"};
    // A drawing with a label but no pictures still prints a line, "no pictures", so Ben's row is
    // not left out.
    ben.cell = TableCellDrawing{};
    ben.cell->label = "Ben";
    table->SetRows({ann, ben});
    std::vector<std::string> heard;
    table->SetHoverHandler([&heard](const std::string& key)
                           { heard.push_back(key.empty() ? "-" : key); });

    EXPECT_EQ("", table->RowKeyAt({50, 50})) << "no row height: the desktop places the rows";
    table->SetRowHeight(28);
    WindowFrame frame;
    // Rows count from 0, so this is Ben's: 100 less the header of 24 and two rows of 28 leaves 20
    // as its lower edge. It starts at x 0 and takes the full width.
    ASSERT_TRUE(table->RowFrame(1, frame));
    EXPECT_TRUE((frame == WindowFrame{0, 20, 200, 28}));
    struct Case
    {
        double x;
        double y;
        const char* key;
    };
    // The header is 24 points: the rows span 76 down to 48 and 48 to 20.
    const std::vector<Case> cases = {
        {50, 80, ""},    {50, 75.9, "ann"}, {50, 48, "ann"}, {50, 47.9, "ben"},
        {50, 20, "ben"}, {50, 19.9, ""},    {-1, 60, ""},    {200, 60, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.key, table->RowKeyAt({c.x, c.y})) << c.x << ", " << c.y;
    }

    // The pointer through the window (`move`): over Ann, over Ben, away.
    window->GetContentView()->MovePointer({60, 90});
    // Less the table's offset this is (50, 40), inside Ben's 20 to 48. The move before it came to
    // (50, 70), inside Ann's row.
    window->GetContentView()->MovePointer({60, 60});
    // Leaving the table is reported with an empty key, which the handler notes as "-".
    window->GetContentView()->MovePointer({300, 300});
    EXPECT_EQ((std::vector<std::string>{"ann", "ben", "-"}), heard);
    testing::internal::CaptureStdout();
    window->Show();
    // A desktop view can name the row itself; the hover handler hears the key just as it does from
    // a pointer move.
    EXPECT_TRUE(window->ActOnView(table->GetID(), Did(ViewAction::Kind::Hover, -1, "ann")));
    EXPECT_EQ("ann", heard.back());

    EXPECT_EQ("picture, arrow (mouse over)", window->GetLabel("Row Ann").value_or("<none>"));
    EXPECT_EQ("no pictures", window->GetLabel("Row Ben").value_or("<none>"));
    // The content is kept in a local, because the state it comes from is a temporary and `node`
    // below points into the tree.
    const ViewDescription state = window->GetState().content;
    const ViewDescription* node = FindNode(state, "People");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(28, node->rowHeight);
    EXPECT_EQ(TableView::kHeaderHeight, node->headerHeight);
    // The drawing is optional in a row, so it is asserted before it is dereferenced.
    ASSERT_TRUE(node->rows[0].cell);
    EXPECT_EQ("arrow", node->rows[0].cell->arrow.name);
    window->Hide();
    // Ends the capture opened before Show(); left open, it would make the next CaptureStdout()
    // fail.
    testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace klplatform
