#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/files/FileManagerHelpers.h"
#include "core/files/FileStream.h"
#include "datatransfer/filetransfer/CFileTransferThread.h"
#include "datatransfer/filetransfer/IClassicalFileTransferStatusHandlerClient.h"

namespace kldatatransceiver
{

class CRecursiveFindFile;

// The connecting side of a classic file transfer: it opens the session with
// the partner's server thread, lists the partner's roots and folders,
// creates, renames and deletes remote items, downloads a selection into a
// local folder and uploads a local selection, both with resume by CRC-32
// and size, and reports every step to its status handler (the window
// logic), which it asks where a file exists or fails.
//
// A download writes only inside the chosen local folder: a folder or file
// the partner names whose relative part is absolute or holds "..", or a
// file name that is empty, ".", ".." or holds a separator, is not created
// (a file is aborted at the partner and logged).
//
// Threads: one "FileTransferClient" thread runs the command loop and the
// handlers; the requests run on the caller's thread under the states
// mutex; an upload's size search and walk run on threads of their own. The
// file stream is used under its own mutex, never held across a question or
// a send. The destructor stops and joins everything.
class CFileTransferThreadClient : public CFileTransferThread,
                                  public IClassicalFileTransferOperationHandlerClient
{
public:
    explicit CFileTransferThreadClient(
        const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options);
    ~CFileTransferThreadClient() override;

    void Start();
    bool SendCommand(klhelper::BCommand& command) override;
    // The user's cancel: the whole operation stops, then 233.
    virtual bool CancelOperation();

    bool RequestDirectory(const std::string& folder) override;
    bool Upload(const std::string& localFolder, const std::string& remoteFolder,
                const std::vector<std::string>& names) override;
    bool Download(const std::string& remoteFolder, const std::string& localFolder,
                  const std::vector<std::string>& names) override;
    bool NewFolder(const std::string& remotePath) override;
    bool Delete(const std::string& remoteFolder, const std::vector<std::string>& names) override;
    void Rename(const std::string& remoteFolder, const std::wstring& oldName,
                const std::wstring& newName) override;
    bool Cancel() override;
    bool Abort() override;

    // The thread holds no operation and a session is open.
    bool IsIdle() const;
    // Handles one partner command on the caller's thread as the loop does
    // (the expected set decides); for a caller that drives the dialogue
    // without the thread, such as a replay of recorded commands.
    void ProcessCommand(const klhelper::BCommand& command) { HandleCommand(command); }

protected:
    void threadRun() override;

private:
    using Handler = std::shared_ptr<IClassicalFileTransferStatusHandlerClient>;

    // Session and browsing.
    bool InitiateSession();
    void HandleCommand(const klhelper::BCommand& command);
    void HandleSessionReply(const klhelper::BCommand& command);
    void HandleDirectoryReply(const klhelper::BCommand& command);
    // True (and counted) for the reply of a listing that was asked before
    // the one awaited now: while a newer one is awaited, a reply for another
    // folder, or a listing error (which names none).
    bool IsEarlierListingReply(const std::optional<std::string>& folder);
    bool HandleNewFolderReply(const klhelper::BCommand& command);
    void HandleRenameReply(const klhelper::BCommand& command);
    void HandleDeleteStatus(const klhelper::BCommand& command);
    void HandleReplyError(const klhelper::BCommand& command);
    void stateRequestEndSession(const klhelper::BCommand& command);
    void ResetToSessionState();
    bool RequestDownload();
    bool RequestUpload();
    bool RequestDelete(const std::string& folder, const std::vector<std::string>& names);
    bool RequestRename(const std::string& folder, const std::string& oldName,
                       const std::string& newName);
    bool RequestNewFolder(const std::string& path);
    bool StopTransfer(bool wholeOperation, bool notifyPartner);

    // Download.
    bool ProcessDownloadFileTransferCommands(const klhelper::BCommand& command);
    void DownloadNewDirectory(const klhelper::BCommand& command);
    void DownloadNewFile(const klhelper::BCommand& command);
    // The steps of a file's offer, in their order. The offer's name, size,
    // number, time and record become the current file's; the answer is its
    // path below the download's source folder.
    std::string TakeFileOffer(const klhelper::BCommand& command, const std::string& remotePath);
    // The file would land outside the target (`throughLink`: through a link
    // in it): skipped at the partner.
    void SkipFileOutsideTarget(bool throughLink, const std::string& remotePath);
    // The decision about a file that is there already (identical: skip,
    // else the user's answer), with this side's CRC in `localCrc`; nothing
    // when a stop came during the question.
    std::optional<std::uint32_t> DecideAboutPresentFile(const klhelper::BCommand& command,
                                                        klhelper::FileStream& existing,
                                                        const std::string& localPath,
                                                        const Handler& handler,
                                                        std::uint32_t& localCrc);
    // Room and a writable file for `decision`, else the user's answer to the
    // error, asked with `fileLock` released; nothing when a stop came during
    // the question.
    std::optional<std::uint32_t> CheckReceivedFileWritable(
        std::uint32_t decision, const std::string& remotePath, const Handler& handler,
        std::unique_lock<std::recursive_mutex>& fileLock, bool& openedForTest);
    // The open mode for a write or resume (a write over a shorter file
    // becomes a resume); false, with the file ended at the partner, for the
    // other decisions.
    bool ApplyDownloadDecision(std::uint32_t& decision,
                               std::unique_lock<std::recursive_mutex>& fileLock,
                               std::ios_base::openmode& mode);
    // The received file open in `mode`, `offset` where it resumes.
    bool OpenForReceiving(bool openedForTest, std::ios_base::openmode mode, std::uint64_t& offset);
    void AnswerFileOffer(std::uint64_t offset, std::uint32_t decision, std::uint32_t localCrc);
    void DownloadPackage(const klhelper::BCommand& command);
    // The log's line for a file received whole.
    void LogDownloadedFile();
    void DownloadError(const klhelper::BCommand& command);
    void CloseReceivedFile();
    // The question about the current file with both records' times.
    std::uint32_t AskFileExists(IClassicalFileTransferStatusHandlerClient& handler,
                                std::uint64_t remoteSize, std::uint64_t localSize);
    // Skip and stop end this file at the partner, cancel the whole
    // transfer; another value is logged with `invalidLog`.
    void StopForDecision(std::uint32_t decision, const wchar_t* invalidLog);
    // The local folder for a partner's relative folder, or false when it
    // would leave the target folder; `target` is the target folder and
    // `contained` the folder below it ("" for the target itself) as the
    // contained opener takes them.
    bool LocalFolderFor(const std::string& relativeFolder, std::string& localFolder,
                        std::string& target, std::string& contained) const;
    // Opens the current download file below the target folder, never through
    // a link; false with `error` set when it could not.
    bool OpenReceivedFile(std::ios_base::openmode mode, int& error);
    // Ends the current download file through the user's error question, as a
    // failed write does.
    void RefuseReceivedFile(int systemError);

    // Upload.
    bool ProcessUploadFileTransferCommands(const klhelper::BCommand& command);
    void UploadFileReady(const klhelper::BCommand& command);
    void UploadPackageReceived();
    void UploadError(const klhelper::BCommand& command);
    void UploadResumeQuery(const klhelper::BCommand& command);
    // Whether the partner's file of that name is this file as far as it
    // goes (its size alone with a size-only partner, else the CRC of the
    // local file up to the partner's size); sets the local size done.
    bool UploadMatchesPartnerFile(const klhelper::BCommand& command, const std::string& localPath,
                                  std::uint64_t remoteSize);
    // The file sent, resumed from the partner's size, skipped or the
    // transfer cancelled, as `decision` says.
    void ApplyUploadDecision(std::uint32_t decision, const std::string& localPath,
                             std::uint64_t remoteSize);
    void UploadEnded();
    bool SendFileChunk();
    void ReportLocalReadError();
    void StartUploadWalks();
    void StopUploadWalks();
    void OnUploadWalkStart();
    void OnDirectoryFound_UploadThread(const std::string& path);
    void OnFileFound_UploadThread(CRecursiveFindFile& walk, const std::string& path,
                                  std::uint64_t size);
    void OnFindEnd_UploadThread();
    void ReportCountedTotals();
    void ReleaseUploadWalk();
    // The target folder joined with a found path's part below the source
    // folder.
    std::string RemoteUploadFolder(const std::string& localPath) const;

    // Reports.
    void ReportProgress();
    void ReportTotals();
    void AddLogEntry(const std::wstring& text, MessageType kind = MessageTypeNormal,
                     enumFTServerActionType operation = 0);
    void AddFormattedLogEntry(const wchar_t* formatId, const std::vector<std::wstring>& values);
    Handler GetStatusHandler() const;
    bool IsPartnerKindSizeOnly() const;

    std::mutex m_StartMutex;
    std::atomic<std::uint32_t> m_CommandSequence{1};
    const std::weak_ptr<IClassicalFileTransferStatusHandlerClient> m_StatusHandler;

    // The current file and operation (client thread; an upload's walk
    // writes the file's fields while the client thread waits for the
    // partner's answer to it).
    std::uint32_t m_FileNumber = 0;
    std::string m_FileName;
    std::string m_LocalFolder;
    std::string m_RemoteFolder;
    // Where the current download file is written: the target folder and the
    // file's path below it.
    std::string m_DownloadTarget;
    std::string m_DownloadRelative;
    klhelper::WIN32_FIND_DATA m_RemoteFindData{};
    klhelper::WIN32_FIND_DATA m_LocalFindData{};
    std::atomic<std::uint64_t> m_FileSize{0};
    std::atomic<std::uint64_t> m_FileDone{0};
    std::atomic<std::uint64_t> m_LocalSize{0};
    std::atomic<std::uint64_t> m_TransferredTotal{0};
    std::time_t m_ReceivedFileTime;
    std::atomic<std::uint32_t> m_FileCount{0};
    std::atomic<std::uint64_t> m_ByteTotal{0};
    std::uint32_t m_PartnerValue = 0;
    // The listings asked and not answered yet, and the folder asked last
    // (under the states' mutex): the partner answers in order, so a reply
    // while a newer listing is awaited belongs to an earlier request.
    std::uint32_t m_ListingsAwaited = 0;
    std::string m_LastListingAsked;

    mutable std::recursive_mutex m_FileMutex;
    klhelper::FileStream m_File;

    mutable std::mutex m_SelectionMutex;
    std::string m_SourceFolder;
    std::string m_TargetFolder;
    std::vector<std::string> m_Selection;

    // Upload.
    std::atomic<std::uint64_t> m_CountedBytes{0};
    std::atomic<std::uint32_t> m_CountedFiles{0};
    std::uint32_t m_UploadFileNumber = 0;
    std::atomic<std::uint64_t> m_UploadSize{0};
    std::mutex m_WalksMutex;
    std::shared_ptr<CRecursiveFindFile> m_FileSumThread;
    std::shared_ptr<CRecursiveFindFile> m_FileUploadThread;
    std::recursive_mutex m_UploadReleaseMutex;
    klhelper::CEvent m_UploadRelease{true};
};

}  // namespace kldatatransceiver
