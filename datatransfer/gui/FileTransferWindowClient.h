#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatransfer/filetransfer/IClassicalFileTransferStatusHandlerClient.h"
#include "datatransfer/gui/FileTableEntry.h"
#include "datatransfer/gui/FileTransferClientMediator.h"
#include "datatransfer/gui/FileTransferProcessDialog.h"
#include "datatransfer/gui/FileTransferQuestions.h"
#include "datatransfer/gui/FindFileThread.h"
#include "gui/mainwindow/session/CFileTransferWindowClient.h"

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
class FiletransferController;

// The logic of an outgoing session's file-transfer window: it starts the
// client thread of the classic file transfer, shows the local folder and
// the partner's folder, logs every step, shows the progress window of the
// running operation and asks the user where a file exists or fails. It
// keeps, per partner, the folders open when the window closed.
//
// A local folder is listed on a listing thread of its own, the local roots
// at once.
//
// The window is FiletransferController's, made with a mediator that holds
// this logic weakly. A request the client thread refuses because the
// partner's answer to a listing is still awaited is kept (the latest one)
// and sent once the thread is idle again; one refused while another
// operation runs is dropped with a log line.
//
// Threads: the session controller calls from the main thread (or the thread
// that closes the session); the client thread's reports are posted to the
// main thread with a strong reference and dropped once the window is gone;
// its questions block the reporting thread while the box runs on the main
// thread. Always owned by a shared pointer.
class FileTransferWindowClient
    : public CFindFileSignal,
      public CFileTransferWindowClient,
      public IFileTransferClientWindowOperations,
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
        // The name of a new folder (none after Cancel); the window layer's
        // input box when empty.
        std::function<std::optional<std::wstring>(std::int64_t parentWindow,
                                                  const std::wstring& prompt)>
            folderName;
    };

    static std::shared_ptr<CFileTransferWindowClient> Create(
        const std::weak_ptr<CServerClientBaseGUI>& session);
    static std::shared_ptr<FileTransferWindowClient> CreateWith(
        const std::weak_ptr<CServerClientBaseGUI>& session, Environment environment);
    ~FileTransferWindowClient() override;

    // CFileTransferWindowClient (Close also ends the window's requests).
    bool InitiateSession(const klhelper::ParticipantIdentifier& partner,
                         const std::shared_ptr<IDataTransceiverManagerGUI>& manager) override;
    void ShowWindow() override;
    bool HasWindow() const override;
    bool IsWindowVisible() const override;
    bool IsOpen() const override { return HasWindow(); }
    bool IsTransferRunning() const override;
    void Close() override;
    bool RequestAbort(bool quiet) override;

    // IFileTransferClientWindowOperations: the window's requests.
    void NavigateToLocalPath(const std::string& path) override;
    void NavigateToRemotePath(const std::string& path) override;
    void DownloadFiles(const std::vector<std::string>& names) override;
    void UploadFiles(const std::vector<std::string>& names) override;
    void DeleteRemoteFiles(const std::string& folder,
                           const std::vector<std::string>& names) override;
    void CreateRemoteDirectory(const std::string& name) override;
    void WriteToLog(const std::wstring& text) override;
    std::string GetCurrentLocalDirectory() const override;
    std::string GetCurrentRemoteDirectory() const override;

    std::shared_ptr<FiletransferController> GetController() const;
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
    // The rows of a partner's listing (".." first for a folder, then in the
    // tables' order) and of a local folder.
    static std::vector<FileTableEntry> RemoteRows(
        const std::string& folder, const std::vector<klhelper::WIN32_FIND_DATA>& records);
    static FileTableEntry LocalRow(const klhelper::WIN32_FIND_DATA& record, bool folder);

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
    // A request the client thread refused while a listing was awaited.
    struct PendingRequest
    {
        enum Kind
        {
            Download,
            Upload,
            Delete,
            NewFolder
        };
        Kind kind = Download;
        std::string source;  // the folder read from, or the folder deleted in
        std::string target;  // the folder written to, or the new folder's path
        std::vector<std::string> names;
    };

    FileTransferWindowClient(const std::weak_ptr<CServerClientBaseGUI>& session,
                             Environment environment);
    void PostToMainThread(std::function<void(FileTransferWindowClient&)> report);
    void ShowRemoteListing(const std::string& folder,
                           const std::vector<klhelper::WIN32_FIND_DATA>& records);
    void MakeWindow();
    // Sends the request; false when the thread refused it.
    bool Send(const PendingRequest& request);
    // The window's request: sent, kept for later or dropped with a line.
    void Request(PendingRequest request);
    // The thread is idle again: the kept request goes out.
    void SendPendingRequest();
    void TransferStarted(CFileTransferProcessDialog::eDirectionType direction);
    // The running operation's progress window closes.
    void EndProgress();
    // Updates the progress window and the window's own bar; under m_lock.
    void UpdateProgress();
    std::shared_ptr<CFileTransferProcessDialog> MakeProgress(
        CFileTransferProcessDialog::eDirectionType direction, int kind);
    int Ask(const std::wstring& title, const std::wstring& text, std::vector<int> buttons);
    void ShowMessage(const std::wstring& title, const std::wstring& text);
    void CloseWindowFromReport();
    // The folders shown at the close become this partner's start folders.
    void RememberStartDirectories(const std::string& local, const std::string& remote);
    // The session hears that the window closed; a session for the file
    // transfer alone ends with it.
    void TellSessionWindowClosed();
    std::wstring PartnerName() const;

    const std::weak_ptr<CServerClientBaseGUI> m_session;
    Environment m_environment;
    FileTransferQuestions m_questions;
    std::uint32_t m_partnerID = 0;

    mutable std::recursive_mutex m_lock;
    std::shared_ptr<FiletransferController> m_controller;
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
    std::shared_ptr<CFindFileThread> m_search;
    std::mutex m_localNavigationMutex;
    // The last listings, shown when the window is made later: the local
    // items (without ".."), the remote rows and their folder.
    std::vector<FileTableEntry> m_localFound;
    std::vector<FileTableEntry> m_localShown;
    std::optional<std::string> m_localShownFolder;
    std::vector<FileTableEntry> m_remoteShown;
    std::optional<std::string> m_remoteShownFolder;
    std::optional<PendingRequest> m_pendingRequest;
    // The messages shown, kept while the window lives.
    std::vector<std::shared_ptr<CMessageBoxImpl>> m_messages;
};

}  // namespace klgui
