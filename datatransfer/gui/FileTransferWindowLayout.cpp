/*
 * Builds the window's view tree from two pane descriptions and hands back pointers to the views
 * that change later: headings, folder fields, tables, progress and log. Texts, actions and
 * handlers come in through the descriptions, so nothing here decides what a click does. The other
 * functions turn a file entry into a table row, print such a row, and translate between table
 * columns and sort keys. They all rest on the order of FileTableColumn, which the column list and
 * the cells of a row must follow.
 */
#include "datatransfer/gui/FileTransferWindowLayout.h"

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "datatransfer/gui/transferlog/FileTransferLogView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/TableView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klgui
{
namespace
{
using klplatform::StackAxis;
using klplatform::ViewAlignment;

// The window's first size: both panes with their four columns, well inside
// a screen of 1024 × 768.
constexpr double kTransferWindowWidth = 920;
// Less the margin of 12 on each side, 920 × 640 leaves 896 × 616 for the views. The minimums of
// 350 + 350 across and 305 + 95 down fit into that, so both dividers have room to move.
constexpr double kTransferWindowHeight = 640;
// Dragging a divider leaves each pane at least 350 points beside the other,
// and the panes 305 points above the log, which keeps 95 below.
constexpr double kPaneMinimumWidth = 350;
constexpr double kPanesMinimumHeight = 305;
constexpr double kLogMinimumHeight = 95;
constexpr double kButtonPictureSize = 24;
constexpr double kPaneSpacing = 6;
constexpr double kTransferMargin = 12;
constexpr const char* kFolderPictureName = "filetransfer_folder";
constexpr const char* kFilePictureName = "filetransfer_file";

std::string ColumnTitle(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// A new column needs a value in FileTableColumn, an entry at the same position here and in
// FileTableRow's cells, and a case in both sort-key functions. The three fixed widths add up to
// 330, so a pane at its minimum of 350 still leaves a little for the date.
std::vector<klplatform::TableColumn> FileTableColumns()
{
    // Indexed by FileTableColumn. The last column takes what the pane has
    // left (a desktop view stretches only the last one); the others fit a
    // usual name, "470.81 kB" and "Folder".
    return {
        {ColumnTitle(L"IDS_FT_COLUMN_NAME"), 180, ViewAlignment::Leading},
        {ColumnTitle(L"IDS_FT_COLUMN_SIZE"), 80, ViewAlignment::Trailing},
        {ColumnTitle(L"IDS_FT_COLUMN_TYPE"), 70, ViewAlignment::Leading},
        {ColumnTitle(L"IDS_FT_COLUMN_DATE"), 0, ViewAlignment::Leading},
    };
}

// Keeps the order of `buttons` from left to right. Only the normal picture is set.
std::shared_ptr<klplatform::HeadlessView> ButtonRow(
    const std::vector<FileTransferPaneButton>& buttons)
{
    auto row = std::make_shared<klplatform::StackView>(StackAxis::Horizontal, 4);
    for (const auto& button : buttons)
    {
        klplatform::PictureStates pictures;
        pictures.normal = button.picture;
        // Unnamed: the buttons print nothing and are pressed by their tool tip.
        auto view = std::make_shared<klplatform::ImageButtonView>("", pictures, button.toolTip);
        view->SetFrameSize(kButtonPictureSize, kButtonPictureSize);
        view->SetAction(button.action);
        row->AddArranged(view, ViewAlignment::Centre);
    }
    return row;
}

// Stacks the parts from top to bottom in the order they are added and stores the ones needed later
// in `views`. The button row isn't stored, since its actions are already attached.
std::shared_ptr<klplatform::HeadlessView> Pane(const FileTransferPaneSpec& spec,
                                               FileTransferPaneViews& views)
{
    auto pane = std::make_shared<klplatform::StackView>(StackAxis::Vertical, kPaneSpacing);
    views.heading = std::make_shared<klplatform::TextView>(spec.headingName, spec.headingText,
                                                           klplatform::TextStyle::Headline);
    pane->AddArranged(views.heading, ViewAlignment::Leading);
    pane->AddArranged(ButtonRow(spec.buttons), ViewAlignment::Leading);

    views.folder = std::make_shared<klplatform::EditableFieldView>(spec.folderField);
    views.folder->SetEditHandler(spec.folderEdited);
    pane->AddArranged(views.folder, ViewAlignment::Fill);

    views.table = std::make_shared<klplatform::TableView>(spec.table);
    views.table->SetColumns(FileTableColumns());
    views.table->SetMultipleSelection(true);
    views.table->SetSortColumn(kFileNameColumn, true);
    views.table->SetRowPrinter(PrintedFileTableRow);
    // The sort handler is optional: an empty function is not passed on, so the table never gets
    // one that would throw when called.
    if (spec.sortClicked)
    {
        views.table->SetSortHandler(spec.sortClicked);
    }
    pane->AddArranged(views.table, ViewAlignment::Fill);
    return pane;
}
}  // namespace

// On false `key` keeps its old value, so the caller must test the result before using it.
bool SortKeyOfColumn(int column, FileTableSortDescriptor::Key& key)
{
    switch (column)
    {
        case kFileNameColumn:
            key = FileTableSortDescriptor::Name;
            return true;
        case kFileSizeColumn:
            key = FileTableSortDescriptor::Size;
            return true;
        case kFileTypeColumn:
            key = FileTableSortDescriptor::Type;
            return true;
        case kFileDateColumn:
            key = FileTableSortDescriptor::ModificationDate;
            return true;
        default:
            return false;
    }
}

// The inverse of SortKeyOfColumn for the four keys. A value outside the enumeration falls back to
// the name column, so the result is always a valid column.
int ColumnOfSortKey(FileTableSortDescriptor::Key key)
{
    switch (key)
    {
        case FileTableSortDescriptor::Size:
            return kFileSizeColumn;
        case FileTableSortDescriptor::Type:
            return kFileTypeColumn;
        case FileTableSortDescriptor::ModificationDate:
            return kFileDateColumn;
        case FileTableSortDescriptor::Name:
        default:
            return kFileNameColumn;
    }
}

klplatform::TableRow FileTableRow(const FileTableEntry& entry, bool selected)
{
    klplatform::TableRow row;
    // The key is the name in UTF-8 and equals the first cell. Two entries of the same name in one
    // table would share a key.
    row.key = klhelper::WStringToUtf8(entry.name);
    row.cells = {row.key, entry.SizeText(), klhelper::WStringToUtf8(entry.type), entry.DateText()};
    row.picture = entry.directory ? kFolderPictureName : kFilePictureName;
    row.selected = selected;
    return row;
}

// Prints the type before the size, unlike the table. The cells {"a.txt", "1 kB", "File", "today"}
// give "a.txt | File | 1 kB | today".
std::string PrintedFileTableRow(const klplatform::TableRow& row)
{
    const auto cell = [&row](int column) {
        // A row with too few cells prints empty text in their place. The cast also turns a
        // negative column into a huge number, which fails the same test.
        return static_cast<std::size_t>(column) < row.cells.size() ? row.cells[column]
                                                                   : std::string();
    };
    return cell(kFileNameColumn) + " | " + cell(kFileTypeColumn) + " | " + cell(kFileSizeColumn) +
           " | " + cell(kFileDateColumn) + (row.selected ? " (selected)" : "");
}

FileTransferWindowViews LayOutFileTransferWindow(klplatform::HeadlessWindow& window,
                                                 const FileTransferPaneSpec& local,
                                                 const FileTransferPaneSpec& remote,
                                                 const std::string& logName)
{
    window.SetFrame({0, 0, kTransferWindowWidth, kTransferWindowHeight});
    FileTransferWindowViews views;

    auto panes = std::make_shared<klplatform::SplitView>(StackAxis::Horizontal);
    panes->AddSubview(Pane(local, views.local));
    panes->AddSubview(Pane(remote, views.remote));
    // The minimums are given in the order the panes were added, local first.
    panes->SetPaneMinimums(kPaneMinimumWidth, kPaneMinimumWidth);

    auto bottom = std::make_shared<klplatform::StackView>(StackAxis::Vertical, kPaneSpacing);
    views.progress = std::make_shared<klplatform::ProgressView>();
    views.progress->SetHidden(true);
    bottom->AddArranged(views.progress, ViewAlignment::Fill);
    // The result keeps the log view itself, not the scroll area around it, so callers can write to
    // it directly.
    views.log = std::make_shared<FileTransferLogView>(logName);
    auto logScroll = std::make_shared<klplatform::ScrollAreaView>();
    logScroll->AddSubview(views.log);
    bottom->AddArranged(logScroll, ViewAlignment::Fill);

    // The panes above, the log below, with a divider between them.
    auto split = std::make_shared<klplatform::SplitView>(StackAxis::Vertical);
    split->AddSubview(panes);
    split->AddSubview(bottom);
    split->SetPaneMinimums(kPanesMinimumHeight, kLogMinimumHeight);
    // Starts at 12, 12 and measures 896 × 616, which leaves the same margin on all four sides at
    // the window's first size.
    split->SetFrame({kTransferMargin, kTransferMargin, kTransferWindowWidth - 2 * kTransferMargin,
                     kTransferWindowHeight - 2 * kTransferMargin});
    // Lets the outer split view follow the window in both directions instead of staying at its
    // first size.
    split->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    window.GetContentView()->AddSubview(split);
    return views;
}

}  // namespace klgui
