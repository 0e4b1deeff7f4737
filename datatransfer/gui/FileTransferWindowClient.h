#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "datatransfer/filetransfer/IClassicalFileTransferStatusHandlerClient.h"
#include "datatransfer/gui/FileTransferProcessDialog.h"
#include "datatransfer/gui/FileTransferQuestions.h"
#include "datatransfer/gui/FindFileThread.h"
#include "gui/client/window/CFileTransferWindowClient.h"

namespace kldatatransceiver
{
class DataTransceiverClassicalFileTransfer;
}
namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{

class CMessageBoxImpl;

// One row of a file table: what the window shows of a find record.
struct FileTableRow
{
    std::wstring name;
    std::wstring type;  // "File", the localised folder text, "SpecialFolder", "Root"
    bool directory = false;
    bool hasSize = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // Unix seconds; 0 for none
    bool root = false;

    // "name | type | size | date"; size and date empty where a row has none.
    std::string Text() const;
};

// The logic of an outgoing session's file-transfer window: it starts the
// client thread of the classic file transfer, shows the local folder and
// the partner's folder, logs every step, shows the progress window of the
// running operation and asks the user where a file exists or fails. It
// keeps, per partner, the folders open when the window closed.
//
// A local folder is listed on a listing thread of its own, the local roots
// at once.
//
// The window is a headless window: the text fields "Local folder" and
// "Remote folder" (setting one lists that folder), the label "Remote" (the
// pane's busy text), the rows as labels "Local n" and "Remote n" (".."
// first, then by name; a selected row ends in " (selected)"), the label
// "Log" with the last line, the buttons that list a pane again, go up a
// folder or to the roots, and Upload, Download and Remote delete for the
// selected rows.
//
// Threads: the session controller calls from the main thread (or the thread
// that closes the session); the client thread's reports are posted to the
// main thread with a strong reference and dropped once the window is gone;
// its questions block the reporting thread while the box runs on the main
// thread. Always owned by a shared pointer.
class FileTransferWindowClient
    : public CFindFileSignal,
      public CFileTransferWindowClient,
      public kldatatransceiver::IClassicalFileTransferStatusHandlerClient,
      public std::enable_shared_from_this<FileTransferWindowClient>
{
public:
    // The settings key of the saved folders and how a run reads the clock
    // and asks; tests replace them.
    struct Environment
    {
        FileTransferQuestions::Runner questions;
        std::function<std::time_t()> now;
        bool progressTimer = true;
    };

    static std::shared_ptr<CFileTransferWindowClient> Create(
        const std::weak_ptr<CServerClientBaseGUI>& session);
    static std::shared_ptr<FileTransferWindowClient> CreateWith(
        const std::weak_ptr<CServerClientBaseGUI>& session, Environment environment);
    ~FileTransferWindowClient() override;

    // CFileTransferWindowClient.
    bool InitiateSession(const klhelper::ParticipantIdentifier& partner,
                         const std::shared_ptr<IDataTransceiverManagerGUI>& manager) override;
    void ShowWindow() override;
    bool HasWindow() const override;
    bool IsWindowVisible() const override;
    bool IsOpen() const override { return HasWindow(); }
    bool IsTransferRunning() const override;
    void Close() override;
    bool RequestAbort(bool quiet) override;

    // The window's operations.
    void NavigateToLocalPath(const std::string& path);
    void NavigateToRemotePath(const std::string& path);
    void DownloadFiles(const std::vector<std::string>& names);
    void UploadFiles(const std::vector<std::string>& names);
    void DeleteRemoteFiles(const std::string& folder, const std::vector<std::string>& names);
    void CreateRemoteDirectory(const std::string& name);
    void WriteToLog(const std::wstring& text);
    // The user selects a row of the pane "Local" or "Remote" by its number
    // (from 1) or name, alone or, with `add`, besides the rows selected
    // before; false for another pane, a row not shown, or "..". A listing
    // of another folder clears the pane's selection. Download, Upload and
    // Remote delete act on the selected rows.
    bool SelectRow(const std::string& pane, const std::string& row, bool add);
    std::vector<std::string> GetSelection(const std::string& pane) const;
    std::string GetCurrentLocalDirectory() const;
    std::string GetCurrentRemoteDirectory() const;
    std::shared_ptr<klplatform::HeadlessWindow> GetWindow() const;
    std::shared_ptr<CFileTransferProcessDialog> GetProgressDialog() const;

    // The saved folders of a partner ("FT_Start_Directories": entries
    // "<ID>?<local>|<remote>"); the key is the ID as a signed 32-bit number.
    static std::pair<std::wstring, std::wstring> GetStartDirectories(
        const std::vector<std::wstring>& entries, std::uint32_t partnerID);
    static std::vector<std::wstring> SaveStartDirectories(std::vector<std::wstring> entries,
                                                          std::uint32_t partnerID,
                                                          const std::wstring& local,
                                                          const std::wstring& remote);
    // The rows of a partner's listing (".." first for a folder, then by
    // name) and of a local folder.
    static std::vector<FileTableRow> RemoteRows(
        const std::string& folder, const std::vector<klhelper::WIN32_FIND_DATA>& records);
    static FileTableRow LocalRow(const klhelper::WIN32_FIND_DATA& record, bool folder);
    static void SortRows(std::vector<FileTableRow>& rows);

    // CFindFileSignal: the local listing, on its thread.
    void OnFileFound(const klhelper::WIN32_FIND_DATA& record, const std::string& folder) override;
    void OnFolderFound(const klhelper::WIN32_FIND_DATA& record, const std::string& folder) override;
    void OnFindStarted() override;
    void OnFindFinished(const std::string& folder, int code) override;
    void OnFindFailed(int& code) override;

    // IClassicalFileTransferStatusHandlerClient.
    void AddLogEntry(const std::wstring& text, kldatatransceiver::MessageType kind,
                     kldatatransceiver::enumFTServerActionType operation) override;
    void SetRemoteBusy(bool busy) override;
    void OnSessionEnded(StopReason reason) override;
    void OnDownloadStarted() override;
    void OnUploadStarted() override;
    void OnTransferEnded(int state) override;
    void OnProgress(std::uint32_t fileNumber, const std::string& fileName, std::uint64_t valueA,
                    std::uint64_t valueB, const std::string& folder,
                    std::uint64_t transferredTotal) override;
    void OnDirectoryContent(const FindRecords& records, int count, const std::string& folder,
                            const DriveTypes& driveTypes) override;
    void OnTotals(std::uint32_t fileCount, std::uint64_t byteTotal) override;
    void OnNewFolderResult(const std::wstring& path, int error) override;
    void OnRenameDone() override;
    void OnDeleteStarted() override;
    void OnDeleteFinished() override;
    void OnDeleteItemResult(const std::string& path, int error) override;
    std::uint32_t AskFileExists(const std::string& fileName, std::uint64_t remoteSize,
                                std::uint64_t localSize, const std::wstring& remoteTime,
                                const std::wstring& localTime, const std::string& remoteFolder,
                                const std::string& localFolder) override;
    std::uint32_t AskFileError(int operation, const std::string& fileName,
                               const std::string& folder, int error, bool choice) override;
    std::uint32_t AskRemoteError(const std::string& fileName, const std::string& folder,
                                 int errorClass, int error) override;
    void OnRootEmpty() override;

private:
    FileTransferWindowClient(const std::weak_ptr<CServerClientBaseGUI>& session,
                             Environment environment);
    void PostToMainThread(std::function<void(FileTransferWindowClient&)> report);
    void ShowRemoteListing(const std::string& folder,
                           const std::vector<klhelper::WIN32_FIND_DATA>& records);
    void ShowRows(const std::string& prefix, const std::vector<FileTableRow>& rows);
    // The press of Download, Upload or Remote delete: the pane's selection.
    void TransferSelection(CFileTransferProcessDialog::eDirectionType direction);
    void DeleteRemoteSelection();
    void TransferStarted(CFileTransferProcessDialog::eDirectionType direction);
    void StartTransfer(CFileTransferProcessDialog::eDirectionType direction,
                       const std::vector<std::string>& names);
    // The running operation's progress window closes.
    void EndProgress();
    std::shared_ptr<CFileTransferProcessDialog> MakeProgress(
        CFileTransferProcessDialog::eDirectionType direction, int kind);
    int Ask(const std::wstring& title, const std::wstring& text, std::vector<int> buttons);
    void ShowMessage(const std::wstring& title, const std::wstring& text);
    void CloseWindowFromReport();
    std::wstring PartnerName() const;

    const std::weak_ptr<CServerClientBaseGUI> m_session;
    Environment m_environment;
    FileTransferQuestions m_questions;
    std::uint32_t m_partnerID = 0;

    mutable std::recursive_mutex m_lock;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::shared_ptr<CFileTransferProcessDialog> m_progress;
    std::shared_ptr<kldatatransceiver::IClassicalFileTransferOperationHandlerClient> m_operations;
    std::weak_ptr<kldatatransceiver::DataTransceiverClassicalFileTransfer> m_classic;
    bool m_closing = false;
    bool m_closed = false;
    bool m_errorSeen = false;
    bool m_overwriteAll = false;
    bool m_abortRequested = false;
    std::string m_localFolder;
    std::string m_remoteFolder;
    std::size_t m_localRows = 0;
    std::size_t m_remoteRows = 0;
    std::vector<FileTableRow> m_localShown;
    std::shared_ptr<CFindFileThread> m_search;
    std::vector<FileTableRow> m_localPending;
    std::vector<FileTableRow> m_remoteShown;
    // The selected rows' names, in the order selected.
    std::vector<std::string> m_localSelected;
    std::vector<std::string> m_remoteSelected;
    // The messages shown, kept while the window lives.
    std::vector<std::shared_ptr<CMessageBoxImpl>> m_messages;
};

}  // namespace klgui
