#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datatransfer/gui/FileTableEntry.h"

namespace klplatform
{
class EditableFieldView;
class HeadlessWindow;
class ProgressView;
class TableView;
class TextView;
struct TableRow;
}  // namespace klplatform

namespace klgui
{

class FileTransferLogView;

// The views of the file-transfer window and how they are laid out: two
// panes side by side, each a heading, a row of picture buttons, a folder
// field and a file table, and below them the progress of a running
// transfer and the log. What the views do is the controller's
// (FiletransferController); this file only builds them.

// The columns of both file tables, in the order they are shown.
enum FileTableColumn : int
{
    kFileNameColumn = 0,
    kFileSizeColumn = 1,
    kFileTypeColumn = 2,
    kFileDateColumn = 3,
};
// The sort key of a column; false for a column that is not one.
bool SortKeyOfColumn(int column, FileTableSortDescriptor::Key& key);
// The column of a sort key.
int ColumnOfSortKey(FileTableSortDescriptor::Key key);

// A table row of `entry`: its name as the key the selection names it by, the
// cells in column order and the folder or file picture.
klplatform::TableRow FileTableRow(const FileTableEntry& entry, bool selected);
// The printed form of such a row, as FileTableEntry::Text writes it: "name |
// type | size | date", and " (selected)" after a selected row.
std::string PrintedFileTableRow(const klplatform::TableRow& row);

// One button above a pane: its picture and tool tip (the title a `press`
// line names it by) and its action.
struct FileTransferPaneButton
{
    std::string toolTip;
    std::string picture;
    std::function<void()> action;
};

// What one pane shows and does.
struct FileTransferPaneSpec
{
    // The table's name (its rows print "<table> <n>").
    std::string table;
    std::string folderField;
    // The heading: a named one prints as a label of that name, an unnamed
    // one is only shown.
    std::string headingName;
    std::string headingText;
    std::vector<FileTransferPaneButton> buttons;
    std::function<void(const std::string& text)> folderEdited;
    std::function<void(int column)> sortClicked;
};

struct FileTransferPaneViews
{
    std::shared_ptr<klplatform::TextView> heading;
    std::shared_ptr<klplatform::EditableFieldView> folder;
    std::shared_ptr<klplatform::TableView> table;
};

struct FileTransferWindowViews
{
    FileTransferPaneViews local;
    FileTransferPaneViews remote;
    // The share of the running transfer; hidden while none runs.
    std::shared_ptr<klplatform::ProgressView> progress;
    std::shared_ptr<FileTransferLogView> log;
};

// Sets the window's frame and fills its content view; `logName` is the name
// the log prints under.
FileTransferWindowViews LayOutFileTransferWindow(klplatform::HeadlessWindow& window,
                                                 const FileTransferPaneSpec& local,
                                                 const FileTransferPaneSpec& remote,
                                                 const std::string& logName);

}  // namespace klgui
