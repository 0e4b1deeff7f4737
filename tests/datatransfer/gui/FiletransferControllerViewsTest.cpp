// The file-transfer windows as a desktop view sees them: the trees of views
// they describe, what a person's acts on those views do, and that the
// printed windows read as their labels always did.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "datatransfer/gui/FileTransferClientMediator.h"
#include "datatransfer/gui/FileTransferProcessDialog.h"
#include "datatransfer/gui/FileTransferWindowLayout.h"
#include "datatransfer/gui/FiletransferController.h"
#include "datatransfer/gui/transferlog/FileTransferLogView.h"
#include "datatransfer/gui/transferlog/FiletransferLogController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klgui
{
namespace
{
using klplatform::ViewAction;
using klplatform::ViewDescription;
using klplatform::ViewKind;

// The first node of that kind and name, depth first, with its ancestors'
// kinds; null when none.
const ViewDescription* FindViewNode(const ViewDescription& node, ViewKind kind,
                                    const std::string& name, std::vector<ViewKind>* above = nullptr)
{
    if (node.kind == kind && node.name == name)
    {
        return &node;
    }
    for (const auto& child : node.children)
    {
        if (const auto* found = FindViewNode(child, kind, name, above))
        {
            if (above)
            {
                above->insert(above->begin(), node.kind);
            }
            return found;
        }
    }
    return nullptr;
}

void CollectViewNodes(const ViewDescription& node, ViewKind kind,
                      std::vector<const ViewDescription*>& found)
{
    if (node.kind == kind)
    {
        found.push_back(&node);
    }
    for (const auto& child : node.children)
    {
        CollectViewNodes(child, kind, found);
    }
}

// What the window prints now: the title line, then one "  <name>: <value>"
// line each.
std::string PrintedBlock(klplatform::HeadlessWindow& window)
{
    testing::internal::CaptureStdout();
    window.Print();
    return testing::internal::GetCapturedStdout();
}

// The names of the printed lines, in their order.
std::vector<std::string> PrintedNames(klplatform::HeadlessWindow& window)
{
    std::vector<std::string> names;
    std::istringstream lines(PrintedBlock(window));
    for (std::string line; std::getline(lines, line);)
    {
        if (line.compare(0, 2, "  ") == 0)
        {
            names.push_back(line.substr(2, line.find(':') - 2));
        }
    }
    return names;
}

FileTableEntry TableEntry(const wchar_t* name, bool folder, std::uint64_t size, std::int64_t date)
{
    FileTableEntry entry;
    entry.name = name;
    entry.type = folder ? TranslateStringID(L"IDS_FT_STRING_FOLDER") : L"File";
    entry.directory = folder;
    entry.hasSize = !folder;
    entry.size = size;
    entry.modified = date;
    return entry;
}

// A file-transfer window without its logic, shown, with the message boxes it
// asks recorded.
class FiletransferWindowViewsTest : public ::testing::Test
{
protected:
    FiletransferWindowViewsTest()
    {
        FiletransferController::Asking asking;
        asking.question = [this](const FileTransferQuestion& question)
        {
            m_asked.push_back(klhelper::WStringToUtf8(question.text));
            return 0;
        };
        m_controller = FiletransferController::Create(
            "Views",
            std::make_shared<FileTransferClientMediator>(
                std::weak_ptr<IFileTransferClientWindowOperations>()),
            asking);
        m_window = m_controller->GetWindow();
        m_window->Show();
    }
    ~FiletransferWindowViewsTest() override { m_window->Hide(); }

    ViewDescription Node(ViewKind kind, const std::string& name) const
    {
        const auto state = m_window->GetState();
        const auto* node = FindViewNode(state.content, kind, name);
        EXPECT_TRUE(node) << name;
        return node ? *node : ViewDescription();
    }

    std::vector<std::string> PrintedRows(const std::string& table) const
    {
        std::vector<std::string> rows;
        for (int n = 1; const auto row = m_window->GetLabel(table + " " + std::to_string(n)); ++n)
        {
            rows.push_back(*row);
        }
        return rows;
    }

    std::vector<std::string> RowKeys(const std::string& table) const
    {
        std::vector<std::string> keys;
        for (const auto& row : Node(ViewKind::Table, table).rows)
        {
            keys.push_back(row.key);
        }
        return keys;
    }

    bool Act(const std::string& table, ViewAction action) const
    {
        return m_window->ActOnView(Node(ViewKind::Table, table).id, action);
    }

    std::shared_ptr<FiletransferController> m_controller;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::vector<std::string> m_asked;
};

// Both panes lie side by side in a split above the log; each table has the
// four columns, a picture per row and takes several rows at once; every row
// prints as the entry's text, so the printed window reads as it always did.
TEST_F(FiletransferWindowViewsTest, TwoTablesOfFilesSideBySidePrintTheirRowsAsBefore)
{
    const std::vector<FileTableEntry> entries = {
        TableEntry(L"notes.txt", false, 3, 1700000000), TableEntry(L"docs", true, 0, 1600000000),
        TableEntry(L"empty", false, 0, 0), FileTableEntry::NavigateUpwardsEntry()};
    m_controller->FoundRemoteFiles(entries, "/p/");

    const auto state = m_window->GetState();
    std::vector<ViewKind> above;
    const auto* remote = FindViewNode(state.content, ViewKind::Table, "Remote", &above);
    ASSERT_TRUE(remote);
    const auto* local = FindViewNode(state.content, ViewKind::Table, "Local");
    ASSERT_TRUE(local);
    std::vector<const ViewDescription*> splits;
    CollectViewNodes(state.content, ViewKind::Split, splits);
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_EQ(splits[0]->axis, klplatform::StackAxis::Vertical);    // panes above the log
    EXPECT_EQ(splits[1]->axis, klplatform::StackAxis::Horizontal);  // the two panes
    EXPECT_EQ(splits[1]->children.size(), 2u);
    EXPECT_EQ(std::count(above.begin(), above.end(), ViewKind::Split), 2);
    // Dividers leave 350 points to each pane, 305 above the log and 95 below.
    EXPECT_EQ(std::make_pair(splits[1]->minimumLeading, splits[1]->minimumTrailing),
              std::make_pair(350.0, 350.0));
    EXPECT_EQ(std::make_pair(splits[0]->minimumLeading, splits[0]->minimumTrailing),
              std::make_pair(305.0, 95.0));
    EXPECT_TRUE(m_controller->ScaleBackground());

    std::vector<std::string> titles;
    for (const auto& column : remote->columns)
    {
        titles.push_back(column.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Size", "Type", "Modified"}));
    EXPECT_TRUE(remote->multipleSelection);
    EXPECT_TRUE(local->multipleSelection);
    EXPECT_EQ(remote->sortColumn, kFileNameColumn);

    ASSERT_EQ(remote->rows.size(), 4u);
    const std::vector<std::string> pictures = {"filetransfer_folder", "filetransfer_folder",
                                               "filetransfer_file", "filetransfer_file"};
    const std::vector<std::wstring> sortedNames = {L"..", L"docs", L"empty", L"notes.txt"};
    const auto printed = PrintedRows("Remote");
    ASSERT_EQ(printed.size(), 4u);
    for (std::size_t i = 0; i < sortedNames.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& e) { return e.name == sortedNames[i]; });
        EXPECT_EQ(remote->rows[i].key, klhelper::WStringToUtf8(sortedNames[i]));
        EXPECT_EQ(remote->rows[i].picture, pictures[i]);
        EXPECT_EQ(printed[i], entry->Text());
    }
    // The cells follow the columns: a size under "Size", the type under "Type".
    EXPECT_EQ(remote->rows[3].cells[kFileSizeColumn], "3 Bytes");
    EXPECT_EQ(remote->rows[3].cells[kFileTypeColumn], "File");
    EXPECT_EQ(remote->rows[2].cells[kFileSizeColumn], "0 Bytes");
    EXPECT_EQ(remote->rows[2].cells[kFileDateColumn], "");

    // The folder fields and the partner's heading print under their names.
    EXPECT_EQ(m_window->GetLabel("Remote folder"), std::optional<std::string>("/p/"));
    EXPECT_EQ(m_window->GetLabel("Remote"),
              klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_STRING_REMOTEMACHINE")));
    const auto fields = m_window->GetTextFieldNames();
    EXPECT_EQ(fields, (std::vector<std::string>{"Local folder", "Remote folder"}));
}

// A click on a row selects it, with the modifier besides the others; the
// table shows and prints the selection; a double click on a file opens
// nothing but is taken; a row that is not listed is refused.
TEST_F(FiletransferWindowViewsTest, ClicksOnRowsSelectThemAndAreShownInTheTable)
{
    m_controller->FoundRemoteFiles({TableEntry(L"a", false, 1, 0), TableEntry(L"b", false, 2, 0),
                                    FileTableEntry::NavigateUpwardsEntry()},
                                   "/p/");
    ViewAction select;
    select.kind = ViewAction::Kind::Select;
    select.text = "a";
    ASSERT_TRUE(Act("Remote", select));
    select.text = "b";
    select.add = true;
    ASSERT_TRUE(Act("Remote", select));
    EXPECT_EQ(m_controller->GetSelection("Remote"), (std::vector<std::string>{"a", "b"}));
    std::vector<bool> selected;
    for (const auto& row : Node(ViewKind::Table, "Remote").rows)
    {
        selected.push_back(row.selected);
    }
    EXPECT_EQ(selected, (std::vector<bool>{false, true, true}));
    const std::string second = PrintedRows("Remote")[1];
    EXPECT_EQ(second.substr(second.size() - 11), " (selected)");

    select.text = "missing";
    select.add = false;
    EXPECT_FALSE(Act("Remote", select));
    ViewAction open;
    open.kind = ViewAction::Kind::Open;
    open.text = "a";
    EXPECT_TRUE(Act("Remote", open));
    EXPECT_EQ(m_controller->GetSelection("Remote"), std::vector<std::string>{"a"});
    EXPECT_TRUE(m_asked.empty());
}

// A click on a header sorts by that column, ascending; a second click on the
// same header turns the order round; ".." stays first all the while, and the
// table shows which column sorts.
TEST_F(FiletransferWindowViewsTest, AClickOnAHeaderSortsByItsColumn)
{
    m_controller->FoundRemoteFiles(
        {TableEntry(L"b", false, 300, 20), FileTableEntry::NavigateUpwardsEntry(),
         TableEntry(L"A", false, 100, 30), TableEntry(L"c", false, 200, 10),
         TableEntry(L"dir", true, 0, 40)},
        "/p/");
    const struct
    {
        int column;
        std::vector<std::string> order;
        bool ascending;
    } clicks[] = {
        {kFileSizeColumn, {"..", "dir", "A", "c", "b"}, true},
        {kFileSizeColumn, {"..", "b", "c", "A", "dir"}, false},
        {kFileDateColumn, {"..", "c", "b", "A", "dir"}, true},
        {kFileNameColumn, {"..", "A", "b", "c", "dir"}, true},
        {kFileNameColumn, {"..", "dir", "c", "b", "A"}, false},
        // "File" before "Folder"; the files by the name's order chosen before.
        {kFileTypeColumn, {"..", "c", "b", "A", "dir"}, true},
    };
    for (const auto& click : clicks)
    {
        SCOPED_TRACE(click.column);
        ViewAction sort;
        sort.kind = ViewAction::Kind::Sort;
        sort.index = click.column;
        ASSERT_TRUE(Act("Remote", sort));
        EXPECT_EQ(RowKeys("Remote"), click.order);
        const auto table = Node(ViewKind::Table, "Remote");
        EXPECT_EQ(table.sortColumn, click.column);
        EXPECT_EQ(table.sortAscending, click.ascending);
        EXPECT_EQ(PrintedRows("Remote")[1].substr(0, click.order[1].size() + 3),
                  click.order[1] + " | ");
    }
    // A new listing keeps the order the user chose; the other pane keeps its own.
    m_controller->FoundRemoteFiles({TableEntry(L"z", false, 1, 0), TableEntry(L"y", false, 2, 0)},
                                   "/p/");
    EXPECT_EQ(RowKeys("Remote"), (std::vector<std::string>{"z", "y"}));
    EXPECT_EQ(Node(ViewKind::Table, "Local").sortColumn, kFileNameColumn);
}

// The buttons above the panes are pictures pressed by their tool tips, the
// titles they have always been pressed by; Download without a selection
// says why in a message box.
TEST_F(FiletransferWindowViewsTest, ThePictureButtonsArePressedByTheirToolTips)
{
    const auto state = m_window->GetState();
    std::vector<const ViewDescription*> buttons;
    CollectViewNodes(state.content, ViewKind::ImageButton, buttons);
    std::vector<std::string> tips;
    for (const auto* button : buttons)
    {
        tips.push_back(button->toolTip);
        EXPECT_FALSE(button->picture.normal.empty()) << button->toolTip;
    }
    EXPECT_EQ(tips, (std::vector<std::string>{"Local refresh", "Local up", "Local home",
                                              "Local new folder", "Local delete", "Upload",
                                              "Remote refresh", "Remote up", "Remote home",
                                              "Remote new folder", "Remote delete", "Download"}));
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press Views Download").acted);
    EXPECT_EQ(m_asked, std::vector<std::string>{klhelper::WStringToUtf8(
                           TranslateStringID(L"IDS_FT_EMPTY_LOCAL_SELECTION"))});
    ViewAction press;
    EXPECT_TRUE(m_window->ActOnView(buttons.back()->id, press));
    EXPECT_EQ(m_asked.size(), 2u);
}

// The bar of a running transfer shows above the log and prints nothing; the
// log shows every line and prints the last, and nothing before the first.
TEST_F(FiletransferWindowViewsTest, TheProgressBarAndTheLogShowWhatTheLabelsCouldNot)
{
    const auto printedLines = [this] { return PrintedBlock(*m_window); };
    const auto before = printedLines();
    EXPECT_FALSE(m_window->GetLabel("Log"));
    std::vector<const ViewDescription*> bars;
    const auto idle = m_window->GetState();
    CollectViewNodes(idle.content, ViewKind::Progress, bars);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_TRUE(bars[0]->hidden);

    m_controller->ShowProgress(42.5);
    EXPECT_EQ(printedLines(), before);
    auto state = m_window->GetState();
    bars.clear();
    CollectViewNodes(state.content, ViewKind::Progress, bars);
    EXPECT_FALSE(bars[0]->hidden);
    EXPECT_DOUBLE_EQ(bars[0]->progress, 0.425);
    m_controller->ShowProgress(-1);
    state = m_window->GetState();
    bars.clear();
    CollectViewNodes(state.content, ViewKind::Progress, bars);
    EXPECT_LT(bars[0]->progress, 0);
    m_controller->HideProgress();
    state = m_window->GetState();
    bars.clear();
    CollectViewNodes(state.content, ViewKind::Progress, bars);
    EXPECT_TRUE(bars[0]->hidden);

    m_controller->WriteToLog(L"10:00:00 first\n");
    m_controller->WriteToLog(L"10:00:01 second\n");
    EXPECT_EQ(m_window->GetLabel("Log"), std::optional<std::string>("10:00:01 second"));
    EXPECT_EQ(Node(ViewKind::Text, "Log").text, "10:00:00 first\n10:00:01 second");
}

// The log keeps the newest lines beyond its limit.
TEST(FileTransferLogViewTest, TheOldestLinesGoBeyondTheLimit)
{
    FileTransferLogView log("Log");
    EXPECT_FALSE(log.PrintedLine());
    for (std::size_t i = 0; i < FileTransferLogView::kLineLimit + 2; ++i)
    {
        log.AppendLine("line " + std::to_string(i));
    }
    const std::string text = log.GetText();
    EXPECT_EQ(text.substr(0, 7), "line 2\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              static_cast<long>(FileTransferLogView::kLineLimit - 1));
    const auto line = log.PrintedLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->second, "line " + std::to_string(FileTransferLogView::kLineLimit + 1));
}

// The progress window prints no line before its first figures; then its two
// lines and bars, the bars real progress bars that print in percent.
TEST(FileTransferProcessWindowViewsTest, TheBarsAreProgressBarsThatPrintInPercent)
{
    const auto dialog =
        CFileTransferProcessDialog::factory(L"Bob", CFileTransferProcessDialog::DirectionDownload,
                                            CFileTransferProcessDialog::OperationCopy, {}, false);
    dialog->Show();
    const auto window = dialog->GetWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(PrintedNames(*window), std::vector<std::string>{"Buttons"});
    const auto frame = window->GetFrame();
    EXPECT_GT(frame.width, 0);
    EXPECT_LE(frame.width, 1024);
    EXPECT_LE(frame.height, 768);

    dialog->fileBytesTotal = 3;
    dialog->fileBytesDone = 1;
    dialog->totalBytesTotal = 200;
    dialog->totalBytesDone = 199;
    dialog->Update();
    EXPECT_EQ(PrintedNames(*window),
              (std::vector<std::string>{"File", "File bar", "Total", "Total bar", "Buttons"}));
    EXPECT_EQ(window->GetLabel("File bar"), std::optional<std::string>("33 %"));
    EXPECT_EQ(window->GetLabel("Total bar"), std::optional<std::string>("99 %"));
    const auto state = window->GetState();
    const auto* bar = FindViewNode(state.content, ViewKind::Progress, "Total bar");
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(bar->progress, 0.995);
    dialog->Close();
}

// The server's log window scrolls through every line and prints the last.
TEST(FiletransferLogWindowViewsTest, TheLogWindowScrollsThroughEveryLine)
{
    const auto controller = FiletransferLogController::Create(false);
    controller->WriteToLog(L"10:00:00 - started\n");
    controller->WriteToLog(L"10:00:02 - ended\n");
    const auto window = controller->GetWindow();
    EXPECT_EQ(window->GetLabel("Log"), std::optional<std::string>("10:00:02 - ended"));
    const auto state = window->GetState();
    std::vector<ViewKind> above;
    const auto* log = FindViewNode(state.content, ViewKind::Text, "Log", &above);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->text, "10:00:00 - started\n10:00:02 - ended");
    EXPECT_EQ(above.back(), ViewKind::Scroll);
    EXPECT_LE(window->GetFrame().width, 1024);
}

}  // namespace
}  // namespace klgui
