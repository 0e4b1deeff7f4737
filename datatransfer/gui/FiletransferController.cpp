/*
 * Runs a two-pane file browser: button presses, double-clicks and typed folders become requests to
 * the mediator, and listings reported back replace a pane's rows. Each pane keeps its rows, its
 * selection by name and its sort order under one recursive mutex, and ShowRows rebuilds the table
 * from them after a change. The current folders are asked of the mediator for each request, with
 * an empty path standing for the roots. Create must finish building the window before reports
 * arrive, because they write straight to views that are set there. Deletions and transfers work on
 * copies of the selected rows and pass their checks before the mediator is called.
 */
#include "datatransfer/gui/FiletransferController.h"

#include <algorithm>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/text/TextConversion.h"
#include "datatransfer/gui/FileTransferClientMediator.h"
#include "datatransfer/gui/transferlog/FileTransferLogLine.h"
#include "datatransfer/gui/transferlog/FileTransferLogView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/menus/WindowsMenu.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/TableView.h"

namespace klgui
{
namespace
{
// These two names are also the keys by which handlers, selection and sorting tell the panes apart,
// so the layout and the comparisons below must use the same text.
constexpr char kLocalTable[] = "Local";
constexpr char kRemoteTable[] = "Remote";
constexpr char kLocalFolderField[] = "Local folder";
constexpr char kRemoteFolderField[] = "Remote folder";
constexpr char kControllerLogLabel[] = "Log";
// Message-box button kinds: OK, Cancel, Delete.
constexpr int kMessageButtonOK = 1;
// The numbers name button kinds only. The answer to a question is the position in the list of
// kinds, not one of these values.
constexpr int kMessageButtonCancel = 2;
constexpr int kMessageButtonDelete = 20;
// The pictures of the buttons above the panes, the same for both panes.
constexpr const char* kRefreshPictureName = "filetransfer_refresh";
constexpr const char* kUpPictureName = "filetransfer_up";
constexpr const char* kHomePictureName = "filetransfer_home";
constexpr const char* kNewFolderPictureName = "filetransfer_new_folder";
constexpr const char* kDeletePictureName = "filetransfer_delete";
constexpr const char* kUploadPictureName = "filetransfer_upload";
constexpr const char* kDownloadPictureName = "filetransfer_download";

// Both separators count in both panes, because the same path helpers cut and join local and
// partner paths.
bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The path without its last component, as a path's parent is written: "/a/b/"
// and "/a/b" give "/a", "/a" and "/" give "/", a bare name the empty path.
std::string WithoutLastComponent(std::string path)
{
    // Trailing separators go first, or "/a/b/" would only lose its last slash. The size check
    // keeps a lone "/" from becoming empty.
    while (path.size() > 1 && IsPathSeparator(path.back()))
    {
        path.pop_back();
    }
    // A drive such as "C:\" has become "C:" by now, has no separator left and gives the empty
    // path, which means the roots.
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos)
    {
        return std::string();
    }
    // The only separator left is the leading one, as in "/a". Cutting before it would give the
    // empty path instead of "/".
    if (separator == 0)
    {
        return path.substr(0, 1);
    }
    std::string parent = path.substr(0, separator);
    // Doubled separators leave one behind: "a//b" is cut to "a/" and ends as "a".
    while (parent.size() > 1 && IsPathSeparator(parent.back()))
    {
        parent.pop_back();
    }
    return parent;
}

// The folder joined with a name; a bare name for the roots.
std::string JoinedPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
    {
        return name;
    }
    // An added separator is "/" whatever the folder uses: "C:\" and "x" give "C:\x", while "C:\a"
    // and "x" give "C:\a/x".
    return IsPathSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

// Counts the same on platforms with 16-bit and 32-bit wchar_t. A 32-bit character above 0xFFFF
// counts as two units; with 16 bits it is already stored as two elements that count one each.
std::size_t Utf16Length(const std::wstring& text)
{
    std::size_t units = 0;
    for (const wchar_t c : text)
    {
        units += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::string ToUtf8(const std::wstring& text)
{
    return klhelper::WStringToUtf8(text);
}

// The number or the name of a shown row; the index, or none.
std::optional<std::size_t> TableRowIndex(const std::vector<FileTableEntry>& rows,
                                         const std::string& row)
{
    // Nine digits at most keep std::stoul in range even where unsigned long has 32 bits. A longer
    // run of digits is compared as a name.
    const bool number =
        !row.empty() && row.size() <= 9 &&
        std::all_of(row.begin(), row.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number)
    {
        const std::size_t index = std::stoul(row);
        // Shown rows count from 1, so "3" gives index 2. The lower bound turns "0" away before the
        // subtraction could wrap round.
        if (index >= 1 && index <= rows.size())
        {
            return index - 1;
        }
        return std::nullopt;
    }
    for (std::size_t index = 0; index < rows.size(); ++index)
    {
        if (ToUtf8(rows[index].name) == row)
        {
            return index;
        }
    }
    return std::nullopt;
}
}  // namespace

// Construction takes two steps because BuildWindow calls shared_from_this, which needs a shared
// pointer that already owns the object. The constructor alone leaves the views null, so
// controllers should be made here.
std::shared_ptr<FiletransferController> FiletransferController::Create(
    std::string title, std::shared_ptr<FileTransferClientMediator> mediator, Asking asking)
{
    auto controller = std::make_shared<FiletransferController>(
        std::move(title), std::move(mediator), std::move(asking));
    controller->BuildWindow();
    controller->AwakeFromNib();
    return controller;
}

FiletransferController::FiletransferController(std::string title,
                                               std::shared_ptr<FileTransferClientMediator> mediator,
                                               Asking asking)
    : KLWindowController(std::move(title)),
      m_mediator(std::move(mediator)),
      m_asking(std::move(asking))
{
}

FileTransferPaneSpec FiletransferController::PaneSpec(const std::string& table)
{
    // The callbacks hold a weak pointer, so a stored callback does not keep the controller alive.
    // The cast is needed because the base class hands out a pointer to its own type.
    const std::weak_ptr<FiletransferController> self =
        std::static_pointer_cast<FiletransferController>(shared_from_this());
    // Wraps a button method as a callback. The controller is locked for the length of the call, so
    // it cannot vanish halfway, and a press after its end does nothing.
    const auto act = [self](void (FiletransferController::*action)())
    {
        return [self, action]
        {
            if (const auto controller = self.lock())
            {
                ((*controller).*action)();
            }
        };
    };
    FileTransferPaneSpec spec;
    spec.table = table;
    spec.folderEdited = [self, table](const std::string& text)
    {
        if (const auto controller = self.lock())
        {
            controller->OnPathEdited(table, text);
        }
    };
    spec.sortClicked = [self, table](int column)
    {
        if (const auto controller = self.lock())
        {
            controller->SortByColumn(table, column);
        }
    };
    // The tool tips are the titles the buttons have always been pressed by.
    if (table == kLocalTable)
    {
        spec.folderField = kLocalFolderField;
        spec.headingText = ToUtf8(TranslateStringID(L"IDS_FT_STRING_LOCALMACHINE"));
        spec.buttons = {
            {"Local refresh", kRefreshPictureName,
             act(&FiletransferController::OnButtonLocalRefresh)},
            {"Local up", kUpPictureName, act(&FiletransferController::OnButtonLocalUp)},
            {"Local home", kHomePictureName, act(&FiletransferController::OnButtonLocalHome)},
            {"Local new folder", kNewFolderPictureName,
             act(&FiletransferController::OnButtonLocalNewFolder)},
            {"Local delete", kDeletePictureName, act(&FiletransferController::OnButtonLocalDelete)},
            {"Upload", kUploadPictureName, act(&FiletransferController::OnButtonLocalUpload)},
        };
        return spec;
    }
    spec.folderField = kRemoteFolderField;
    // Only the partner's heading gets a name of its own; its text is replaced later through
    // SetRemoteText.
    spec.headingName = kRemoteTable;
    spec.headingText = ToUtf8(TranslateStringID(L"IDS_FT_STRING_REMOTEMACHINE"));
    spec.buttons = {
        {"Remote refresh", kRefreshPictureName,
         act(&FiletransferController::OnButtonRemoteRefresh)},
        {"Remote up", kUpPictureName, act(&FiletransferController::OnButtonRemoteUp)},
        {"Remote home", kHomePictureName, act(&FiletransferController::OnButtonRemoteHome)},
        {"Remote new folder", kNewFolderPictureName,
         act(&FiletransferController::OnButtonRemoteNewFolder)},
        {"Remote delete", kDeletePictureName, act(&FiletransferController::OnButtonRemoteDelete)},
        {"Download", kDownloadPictureName, act(&FiletransferController::OnButtonRemoteDownload)},
    };
    return spec;
}

void FiletransferController::BuildWindow()
{
    const std::weak_ptr<FiletransferController> self =
        std::static_pointer_cast<FiletransferController>(shared_from_this());
    const auto& window = GetWindow();
    FileTransferWindowViews views = LayOutFileTransferWindow(
        *window, PaneSpec(kLocalTable), PaneSpec(kRemoteTable), kControllerLogLabel);
    {
        // WriteToLog, ShowProgress and the listing reports use these pointers without a null
        // check. They are filled here, before Create returns the controller.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_local.views = std::move(views.local);
        m_remote.views = std::move(views.remote);
        m_progress = std::move(views.progress);
        m_log = std::move(views.log);
    }
    // The tables leave a selection and a double-click to the window's own
    // handlers, which the `select` and `open` lines reach as well.
    window->SetSelectHandler(
        [self](const std::string& table, const std::string& row, bool add)
        {
            const auto controller = self.lock();
            return controller && controller->SelectRow(table, row, add);
        });
    window->SetOpenHandler(
        [self](const std::string& table, const std::string& row)
        {
            const auto controller = self.lock();
            return controller && controller->OpenRow(table, row);
        });
}

void FiletransferController::WindowDidShow()
{
    klplatform::AddToWindowsMenu(GetWindow());
}

void FiletransferController::WindowWillClose()
{
    klplatform::RemoveFromWindowsMenu(GetWindow()->GetNumber());
    m_mediator->Close();
}

// Any name but "Local" yields the remote pane, so a caller with an unchecked name must compare it
// first, as SelectRow and SortByColumn do. Hold the mutex for as long as the reference is used.
FiletransferController::Pane& FiletransferController::PaneOf(const std::string& table)
{
    return table == kLocalTable ? m_local : m_remote;
}

void FiletransferController::WriteToLog(const std::wstring& line)
{
    m_log->AppendLine(LogLineLabel(line));
}

// Starts collecting a new listing with ".." as its first row. The rows on screen stay as they are
// until LocalFindEnd, so a long listing does not flicker or show half its files.
void FiletransferController::LocalFindStart()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_local.pending.clear();
    m_local.pending.push_back(FileTableEntry::NavigateUpwardsEntry());
}

void FiletransferController::FoundLocalFileItem(const FileTableEntry& entry)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_local.pending.push_back(entry);
}

// Hands the collected rows over in one go: a start, two found items and this call show "..", and
// the two items. Without a start before it, only items reported since the last end would be shown.
void FiletransferController::LocalFindEnd(const std::string& folder)
{
    std::vector<FileTableEntry> rows;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        rows = std::move(m_local.pending);
        // A moved-from vector has no promised content in general; clearing gives the next listing
        // a definite empty start.
        m_local.pending.clear();
    }
    ReplaceRows(kLocalTable, std::move(rows), folder);
}

// Unlike the local listing, no ".." row is added here: the rows are shown as passed, only sorted.
void FiletransferController::FoundRemoteFiles(const std::vector<FileTableEntry>& rows,
                                              const std::string& folder)
{
    ReplaceRows(kRemoteTable, rows, folder);
}

void FiletransferController::ReplaceRows(const std::string& table, std::vector<FileTableEntry> rows,
                                         const std::string& folder)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Pane& pane = PaneOf(table);
        // New rows take the order the user last chose, so a refresh does not undo a click on a
        // header.
        FileTableSortDescriptor::Sort(rows, pane.order);
        // Must be compared before pane.folder is overwritten below, or a change of folder would
        // never be noticed and old names could stay selected in the new one.
        if (folder != pane.folder)
        {
            pane.selected.clear();
        }
        // A selected row that is no longer listed leaves the selection.
        std::vector<std::string> kept;
        for (const std::string& name : pane.selected)
        {
            if (TableRowIndex(rows, name))
            {
                kept.push_back(name);
            }
        }
        pane.selected = std::move(kept);
        pane.rows = std::move(rows);
        pane.folder = folder;
        // The folder shows in the field without browsing it again.
        pane.views.folder->SetText(folder);
    }
    ShowRows(table);
}

void FiletransferController::SetRemoteText(const std::wstring& text)
{
    m_remote.views.heading->SetText(ToUtf8(text));
}

// The view takes a fraction: 42 becomes 0.42, and every negative value becomes exactly -1. The
// value is set before the bar is shown, so the previous one does not flash up.
void FiletransferController::ShowProgress(double percent)
{
    m_progress->SetProgress(percent < 0 ? -1 : percent / 100);
    m_progress->SetHidden(false);
}

void FiletransferController::HideProgress()
{
    // Hidden before it is reset, so the bar is not seen dropping back to zero.
    m_progress->SetHidden(true);
    m_progress->SetProgress(0);
}

void FiletransferController::SetRemotePaths(std::vector<std::string> paths)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_remotePaths = std::move(paths);
}

// The mutex is held until the table has its rows. Otherwise a slower thread could put an older
// list over a newer one.
void FiletransferController::ShowRows(const std::string& table)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const Pane& pane = PaneOf(table);
    std::vector<klplatform::TableRow> rows;
    rows.reserve(pane.rows.size());
    for (const FileTableEntry& entry : pane.rows)
    {
        // Rows are matched to the selection by UTF-8 name, not by index, so the marks follow their
        // files when the rows are sorted anew.
        const bool selected = std::find(pane.selected.begin(), pane.selected.end(),
                                        ToUtf8(entry.name)) != pane.selected.end();
        rows.push_back(FileTableRow(entry, selected));
    }
    pane.views.table->SetRows(std::move(rows));
}

void FiletransferController::SortByColumn(const std::string& table, int column)
{
    FileTableSortDescriptor::Key key;
    // The table name is checked first because PaneOf would take an unknown one for the remote
    // pane. The key is only used once SortKeyOfColumn has accepted the column.
    if ((table != kLocalTable && table != kRemoteTable) || !SortKeyOfColumn(column, key))
    {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Pane& pane = PaneOf(table);
        auto& order = pane.order;
        // Relies on the order never being empty. That holds here, as an erased key is always put
        // back in front.
        if (order.front().key == key)
        {
            order.front().ascending = !order.front().ascending;
        }
        else
        {
            // The clicked key moves to the front and the rest keep their sequence: name, type,
            // size, date becomes size, name, type, date after a click on size. A key that moves up
            // starts ascending, whatever its direction was before.
            const auto found = std::find_if(order.begin(), order.end(),
                                            [key](const FileTableSortDescriptor& each)
                                            { return each.key == key; });
            FileTableSortDescriptor first{key, true};
            if (found != order.end())
            {
                order.erase(found);
            }
            order.insert(order.begin(), first);
        }
        FileTableSortDescriptor::Sort(pane.rows, order);
        pane.views.table->SetSortColumn(ColumnOfSortKey(order.front().key),
                                        order.front().ascending);
    }
    ShowRows(table);
}

bool FiletransferController::SelectRow(const std::string& table, const std::string& row, bool add)
{
    if (table != kLocalTable && table != kRemoteTable)
    {
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Pane& pane = PaneOf(table);
        const auto index = TableRowIndex(pane.rows, row);
        // Checked before anything is cleared, so a request for a row that is not shown leaves the
        // selection untouched.
        if (!index)
        {
            return false;
        }
        const std::string name = ToUtf8(pane.rows[*index].name);
        if (!add)
        {
            pane.selected.clear();
        }
        // Adding a row that is already selected changes nothing: the name stays in the list once
        // and is not toggled off.
        if (std::find(pane.selected.begin(), pane.selected.end(), name) == pane.selected.end())
        {
            pane.selected.push_back(name);
        }
    }
    ShowRows(table);
    return true;
}

std::vector<std::string> FiletransferController::GetSelection(const std::string& table) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return table == kLocalTable    ? m_local.selected
           : table == kRemoteTable ? m_remote.selected
                                   : std::vector<std::string>();
}

// Returns copies, so callers can put up a question without holding the mutex while another thread
// replaces the rows. Any name but "Local" reads the remote pane.
std::vector<FileTableEntry> FiletransferController::SelectedEntries(const std::string& table) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const Pane& pane = table == kLocalTable ? m_local : m_remote;
    std::vector<FileTableEntry> entries;
    for (const auto& row : pane.rows)
    {
        if (std::find(pane.selected.begin(), pane.selected.end(), ToUtf8(row.name)) !=
            pane.selected.end())
        {
            entries.push_back(row);
        }
    }
    return entries;
}

// First in table order, not the row selected first. After OpenRow only the opened row is selected,
// so it is the one found.
std::optional<FileTableEntry> FiletransferController::FirstSelected(const std::string& table) const
{
    const auto entries = SelectedEntries(table);
    return entries.empty() ? std::nullopt : std::optional<FileTableEntry>(entries.front());
}

// The result tells whether the row was found, not whether a folder was browsed: opening a file
// returns true as well.
bool FiletransferController::OpenRow(const std::string& table, const std::string& row)
{
    if (!SelectRow(table, row, false))
    {
        return false;
    }
    OnTableDoubleClick(table);
    return true;
}

void FiletransferController::OnTableDoubleClick(const std::string& table)
{
    const auto entry = FirstSelected(table);
    // This test comes before the one for "..", so that entry can lead upwards only while it is
    // marked as a directory.
    if (!entry || !entry->directory)
    {
        return;
    }
    const bool local = table == kLocalTable;
    if (entry->IsNavigateUpwardsEntry())
    {
        local ? OnButtonLocalUp() : OnButtonRemoteUp();
        return;
    }
    const std::string name = ToUtf8(entry->name);
    if (local)
    {
        // At the roots the current folder is empty, and JoinedPath passes the root's name on
        // unchanged.
        m_mediator->NavigateToLocalPath(JoinedPath(CurrentLocal(), name));
        return;
    }
    // The partner's network root is browsed as it is named.
    m_mediator->NavigateToRemotePath(name == "//" ? name : JoinedPath(CurrentRemote(), name));
}

void FiletransferController::OnPathEdited(const std::string& table, const std::string& text)
{
    if (table == kLocalTable)
    {
        // Leaving the field with the folder unchanged browses nothing. Without a current folder
        // the optional is empty and differs from any text, so even an empty field sends a request.
        if (m_mediator->CurrentLocalDirectory() != text)
        {
            m_mediator->NavigateToLocalPath(text);
        }
        return;
    }
    if (m_mediator->CurrentRemoteDirectory() != text)
    {
        m_mediator->NavigateToRemotePath(text);
    }
}

// No current folder and an empty one look the same to callers; both count as the roots.
std::string FiletransferController::CurrentLocal() const
{
    return m_mediator->CurrentLocalDirectory().value_or(std::string());
}

std::string FiletransferController::CurrentRemote() const
{
    return m_mediator->CurrentRemoteDirectory().value_or(std::string());
}

void FiletransferController::OnButtonLocalRefresh()
{
    m_mediator->NavigateToLocalPath(CurrentLocal());
}

void FiletransferController::OnButtonLocalUp()
{
    const std::string current = CurrentLocal();
    const std::string parent = WithoutLastComponent(current);
    // "/" is its own parent, so going up from there asks for the roots with an empty path. From
    // "/home" the request is simply "/".
    m_mediator->NavigateToLocalPath(parent == current ? std::string() : parent);
}

void FiletransferController::OnButtonLocalHome()
{
    m_mediator->NavigateToLocalPath(std::string());
}

void FiletransferController::OnButtonRemoteRefresh()
{
    m_mediator->NavigateToRemotePath(CurrentRemote());
}

void FiletransferController::OnButtonRemoteUp()
{
    // Sent even at the top: the partner answers for its own tree.
    m_mediator->NavigateToRemotePath(WithoutLastComponent(CurrentRemote()));
}

void FiletransferController::OnButtonRemoteHome()
{
    m_mediator->NavigateToRemotePath(std::string());
}

std::optional<std::string> FiletransferController::AskFolderName()
{
    // Without a callback to ask with, the result is the same as after Cancel.
    if (!m_asking.text)
    {
        return std::nullopt;
    }
    const auto name =
        m_asking.text(WindowNumber(), TranslateStringID(L"IDS_FT_TOOLTIP_NEW_FOLDER"));
    if (!name)
    {
        return std::nullopt;
    }
    // Measured before the conversion to UTF-8, so the limit counts UTF-16 units and not bytes: 255
    // units pass, 256 are refused.
    if (Utf16Length(*name) > kFolderNameLimit)
    {
        ShowErrorMessage(L"Folder name is too long.");
        return std::nullopt;
    }
    return ToUtf8(*name);
}

void FiletransferController::OnButtonLocalNewFolder()
{
    const auto name = AskFolderName();
    if (!name)
    {
        return;
    }
    // Local folders are created at once, so the result is known here and the pane is listed again
    // only after success.
    if (!FileTransferClientMediator::CreateLocalDirectory(JoinedPath(CurrentLocal(), *name)))
    {
        ShowErrorMessage(L"The folder could not be created.");
        return;
    }
    OnButtonLocalRefresh();
}

void FiletransferController::OnButtonRemoteNewFolder()
{
    if (const auto name = AskFolderName())
    {
        // The partner gets the bare name, not a joined path, and no new listing is requested here.
        m_mediator->CreateRemoteDirectory(*name);
    }
}

bool FiletransferController::ConfirmDelete(std::size_t count)
{
    FileTransferQuestion question;
    question.title = TranslateStringID(L"IDS_CONFIRMATION");
    question.text =
        (klhelper::LogFormat(TranslateStringID(L"IDS_FT_ASK_DELETE_ITEMS")) % count).Str();
    question.buttonKinds = {kMessageButtonDelete, kMessageButtonCancel};
    // The answer is an index into buttonKinds, so 0 is Delete and 1 is Cancel; changing the order
    // of that list changes what is confirmed. With no callback the answer counts as no.
    return m_asking.question && m_asking.question(question) == 0;
}

void FiletransferController::OnButtonLocalDelete()
{
    std::vector<std::string> paths;
    // Read once, before the question, so the paths confirmed are the paths deleted even if the
    // pane moves on meanwhile.
    const std::string folder = CurrentLocal();
    for (const auto& entry : SelectedEntries(kLocalTable))
    {
        // Joined to the folder, ".." would name its parent. Roots and ".." are left out silently
        // and not counted: ".." and two files selected ask about 2 items.
        if (!entry.root && !entry.IsNavigateUpwardsEntry())
        {
            paths.push_back(JoinedPath(folder, ToUtf8(entry.name)));
        }
    }
    // The empty check comes first, so nobody is asked to confirm deleting nothing.
    if (paths.empty() || !ConfirmDelete(paths.size()))
    {
        return;
    }
    if (m_mediator->DeleteLocalFiles(paths))
    {
        OnButtonLocalRefresh();
    }
}

void FiletransferController::OnButtonRemoteDelete()
{
    std::vector<std::string> names;
    for (const auto& entry : SelectedEntries(kRemoteTable))
    {
        if (!entry.root && !entry.IsNavigateUpwardsEntry())
        {
            // Names go out without a folder, unlike the full paths of a local deletion.
            names.push_back(ToUtf8(entry.name));
        }
    }
    if (!names.empty() && ConfirmDelete(names.size()))
    {
        m_mediator->DeleteRemoteFiles(names);
    }
}

// The checks run in a fixed order and the first of the three to fail shows its message and ends
// the request. Both folders must be known for either direction, since one is the source and the
// other the destination.
std::optional<std::vector<std::string>> FiletransferController::TransferNames(
    const std::string& table, bool markFolders)
{
    const auto selected = SelectedEntries(table);
    if (selected.empty())
    {
        ShowErrorMessageId(L"IDS_FT_EMPTY_LOCAL_SELECTION");
        return std::nullopt;
    }
    if (CurrentRemote().empty())
    {
        ShowErrorMessageId(L"IDS_FT_INVALID_REMOTE_SELECTION");
        return std::nullopt;
    }
    // The roots have no folder to write into.
    if (CurrentLocal().empty())
    {
        ShowErrorMessageId(L"IDS_FT_EMPTY_LOCAL_DESTINATION");
        return std::nullopt;
    }
    // Set for downloads only, which write into the local folder; it is created before the partner
    // is asked for files.
    if (markFolders)
    {
        FileTransferClientMediator::CreateLocalDirectory(CurrentLocal());
    }
    std::vector<std::string> names;
    for (const auto& entry : selected)
    {
        // A root or ".." costs a message of its own but does not stop the rest: with ".." and
        // "a.txt" selected, "a.txt" is still transferred.
        if (entry.root || entry.IsNavigateUpwardsEntry())
        {
            ShowErrorMessageId(L"IDS_FT_NO_DRIVES_TRANSFER");
            continue;
        }
        // For a download a folder "docs" is sent as "docs/" and a file stays "a.txt"; an upload
        // passes both names unmarked.
        names.push_back(ToUtf8(entry.name) + (markFolders && entry.directory ? "/" : ""));
    }
    // Only roots or ".." were selected and the user has been told already, so the request ends
    // without another message.
    if (names.empty())
    {
        return std::nullopt;
    }
    return names;
}

void FiletransferController::OnButtonLocalUpload()
{
    if (const auto names = TransferNames(kLocalTable, false))
    {
        m_mediator->UploadFiles(*names);
    }
}

void FiletransferController::OnButtonRemoteDownload()
{
    if (const auto names = TransferNames(kRemoteTable, true))
    {
        m_mediator->DownloadFiles(*names);
    }
}

void FiletransferController::ShowErrorMessageId(const wchar_t* id)
{
    ShowErrorMessage(TranslateStringID(id));
}

// The only button is OK, so the answer is not used. Without a question callback the message is
// dropped, and callers still refuse the request.
void FiletransferController::ShowErrorMessage(const std::wstring& text)
{
    FileTransferQuestion message;
    message.text = text;
    message.buttonKinds = {kMessageButtonOK};
    if (m_asking.question)
    {
        m_asking.question(message);
    }
}

}  // namespace klgui
