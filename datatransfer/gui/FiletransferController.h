#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "datatransfer/gui/FileTableEntry.h"
#include "datatransfer/gui/FileTransferQuestions.h"
#include "datatransfer/gui/FileTransferWindowLayout.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"

namespace klgui
{

class FileTransferClientMediator;

// The file-transfer window of the connecting side: a local pane and the
// partner's pane side by side, each with its heading, its buttons, its
// folder field and its file table, and below them the progress of a running
// transfer and the log (FileTransferWindowLayout.h). It checks every request
// of the user before it hands it to the window logic through the mediator; a
// refused request is a message box and reaches nothing.
//
// The printed window: the folder fields "Local folder" and "Remote folder"
// (typing a folder other than the current one browses it), the heading
// "Remote" (which tells whether a request is pending), the tables "Local"
// and "Remote" (rows "<table> <n>: name | type | size | date": ".." first,
// then by name, type, size and date, or by the column whose header the user
// clicked; a selected row ends in " (selected)") and "Log" (the last line).
// The buttons above the panes are pictures, pressed by their tool tips:
// Local refresh, Local up, Local home, Local new folder, Local delete,
// Upload, Remote refresh, Remote up, Remote home, Remote new folder, Remote
// delete and Download. A row is selected with the window's selection
// ("select") and opened with a double-click ("open"): a folder browses into
// it, ".." goes up, a file does nothing.
//
// Threads: the buttons, the selection, the sorting and the questions run on
// the main thread. The listing reports (LocalFindStart, FoundLocalFileItem,
// LocalFindEnd, FoundRemoteFiles), WriteToLog, SetRemoteText and the
// progress may come from any thread: the controller's mutex guards its rows
// and the views take changes under the view tree's lock. Always owned by a
// shared pointer.
class FiletransferController : public KLWindowController
{
public:
    // How the window asks the user, on the main thread: a message box (the
    // index of the pressed button) and the name of a new folder (none after
    // Cancel).
    struct Asking
    {
        std::function<int(const FileTransferQuestion&)> question;
        std::function<std::optional<std::wstring>(std::int64_t parentWindow,
                                                  const std::wstring& prompt)>
            text;
    };

    // A folder name longer than this (UTF-16 units) is refused.
    static constexpr std::size_t kFolderNameLimit = 255;

    static std::shared_ptr<FiletransferController> Create(
        std::string title, std::shared_ptr<FileTransferClientMediator> mediator, Asking asking);

    // The window logic's reports.
    void WriteToLog(const std::wstring& line);
    // A local listing begins: the pane is emptied but for "..".
    void LocalFindStart();
    void FoundLocalFileItem(const FileTableEntry& entry);
    // The listing of `folder` ended: the rows and the folder are shown.
    void LocalFindEnd(const std::string& folder);
    // The partner's listing replaces the whole remote pane.
    void FoundRemoteFiles(const std::vector<FileTableEntry>& rows, const std::string& folder);
    void SetRemoteText(const std::wstring& text);
    // The running transfer's share in percent (below 0: busy without one),
    // shown as a bar above the log; hidden again when it ends.
    void ShowProgress(double percent);
    void HideProgress();
    // The partner's roots, the choices of its folder field.
    void SetRemotePaths(std::vector<std::string> paths);

    // The user's selection in the table "Local" or "Remote", by row number
    // (from 1) or name, alone or, with `add`, besides the rows selected
    // before; false for another table or a row not shown. A listing of
    // another folder clears the pane's selection; one of the same folder
    // keeps the rows still listed.
    bool SelectRow(const std::string& table, const std::string& row, bool add);
    std::vector<std::string> GetSelection(const std::string& table) const;
    // A double-click: the row is selected alone, then opened.
    bool OpenRow(const std::string& table, const std::string& row);
    // A click on a column's header: the table sorts by that column first,
    // ascending, or turns its order round when it sorted by it already.
    void SortByColumn(const std::string& table, int column);

    // The buttons.
    void OnButtonLocalRefresh();
    void OnButtonLocalUp();
    void OnButtonLocalHome();
    void OnButtonLocalNewFolder();
    void OnButtonLocalDelete();
    void OnButtonLocalUpload();
    void OnButtonRemoteRefresh();
    void OnButtonRemoteUp();
    void OnButtonRemoteHome();
    void OnButtonRemoteNewFolder();
    void OnButtonRemoteDelete();
    void OnButtonRemoteDownload();

    FiletransferController(std::string title, std::shared_ptr<FileTransferClientMediator> mediator,
                           Asking asking);

    // The window's background picture grows with the window.
    bool ScaleBackground() const override { return true; }

protected:
    // A shown window is listed in the application's Windows menu under its
    // title; closing takes it off and tells the window logic.
    void WindowDidShow() override;
    void WindowWillClose() override;

private:
    struct Pane
    {
        std::vector<FileTableEntry> rows;
        std::vector<FileTableEntry> pending;  // local rows while a listing runs
        std::vector<std::string> selected;    // names, in the order selected
        std::string folder;                   // the folder field's value
        // The first decides; the others order rows it finds equal.
        std::vector<FileTableSortDescriptor> order = FileTableSortDescriptor::DefaultOrder();
        FileTransferPaneViews views;
    };

    void BuildWindow();
    Pane& PaneOf(const std::string& table);
    FileTransferPaneSpec PaneSpec(const std::string& table);
    // Shows the pane's rows in its table.
    void ShowRows(const std::string& table);
    void ReplaceRows(const std::string& table, std::vector<FileTableEntry> rows,
                     const std::string& folder);
    void OnPathEdited(const std::string& table, const std::string& text);
    // The selected rows of the pane, in table order.
    std::vector<FileTableEntry> SelectedEntries(const std::string& table) const;
    std::optional<FileTableEntry> FirstSelected(const std::string& table) const;
    void OnTableDoubleClick(const std::string& table);
    // The name of a new folder, checked; none when cancelled or refused.
    std::optional<std::string> AskFolderName();
    // Asks before a deletion of `count` items; true for "Delete".
    bool ConfirmDelete(std::size_t count);
    // The checks of an upload or a download; the names to move.
    std::optional<std::vector<std::string>> TransferNames(const std::string& table,
                                                          bool markFolders);
    void ShowErrorMessageId(const wchar_t* id);
    void ShowErrorMessage(const std::wstring& text);
    std::string CurrentLocal() const;
    std::string CurrentRemote() const;

    const std::shared_ptr<FileTransferClientMediator> m_mediator;
    const Asking m_asking;
    mutable std::recursive_mutex m_mutex;
    Pane m_local;
    Pane m_remote;
    std::vector<std::string> m_remotePaths;
    std::shared_ptr<klplatform::ProgressView> m_progress;
    std::shared_ptr<FileTransferLogView> m_log;
};

}  // namespace klgui
