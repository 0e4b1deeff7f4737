#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/files/FileStream.h"
#include "datatransfer/filetransfer/CFileTransferThread.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/IClassicalFileTransferStatusHandlerServer.h"

namespace klshared
{
class CPseudoSocket;
}

namespace kldatatransceiver
{

class CRecursiveFindFile;

// The served side of a classic file transfer for one partner: it grants or
// refuses the session by the session's access rules (asking the local user
// through the status handler where they say so), lists this computer's
// roots and folders, creates, renames and deletes items, sends files
// (download) and receives them (upload), both with resume, and reports
// every step to the transfer log.
//
// An upload writes only inside the target folder its request named: a file
// or folder whose normalised path leaves it, or holds "..", is refused
// (error kind 12) and nothing is written.
//
// Threads: one "FileTransferServer" thread runs the command loop and the
// handlers; the size count, the file sender and the delete walk run on
// threads of their own and send from there. The file sender waits at the
// download gate between files; the command loop releases it with 1 (next
// file) or 4 (stop). The destructor stops, wakes and joins everything.
class CFileTransferThreadServer : public CFileTransferThread
{
public:
    // The access value of the session's record and the modes it gives.
    static constexpr int kAccessModeAllowed = 1;
    static constexpr int kAccessModeUndecided = 3;
    static constexpr int kAccessModeAsk = 4;

    explicit CFileTransferThreadServer(
        const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options);
    ~CFileTransferThreadServer() override;

    void StartThread();
    void SetShowPartnerName(bool show);
    // Whether the release of this thread is the end of the whole session
    // (the default) rather than a stop of the file transfer alone: its
    // closing 255 then tells the partner so, whose window closes without
    // saying that the file transfer was ended.
    void SetEndsWithSession(bool endsWithSession);
    bool SendCommand(klhelper::BCommand& command) override;

    // The refusal of a session (253, kind 2, operation 1, 245 = 2) for a
    // partner's command that no server thread takes.
    static void SendSessionStartFailedReply(const std::shared_ptr<klshared::CPseudoSocket>& socket);

protected:
    void threadRun() override;

private:
    using Confirmation = std::function<int(IClassicalFileTransferStatusHandlerServer&)>;

    // The steps of the thread: the file stream registered (the thread
    // stops when it cannot be), and an expected command of the session,
    // listing or changes handed to its handler.
    void RegisterFileStream();
    void DispatchCommand(const klhelper::BCommand& command);

    // Session, listing and changes.
    void ReplySession(const klhelper::BCommand& command);
    void ReplyGetDir(const klhelper::BCommand& command);
    void ReplyNewFolder(const klhelper::BCommand& command);
    void ReplyRename(const klhelper::BCommand& command);
    void ReplyDelete(const klhelper::BCommand& command);
    // The paths a download or a delete names; none is refused to the
    // partner (an empty answer).
    std::vector<std::filesystem::path> ListedPathsOrRefuse(const klhelper::BCommand& command);
    void stateRequestEndSession();
    // The records of a folder's entries or of the roots; the error kind (3)
    // and errno on failure.
    bool OnTransfer_GetDir(std::string& folder, std::vector<std::uint8_t>& records, int& kind);

    // Download and upload.
    void StartDownload(const klhelper::BCommand& command);
    // The walks of a download over the selection in `folder`: one counts
    // the files and bytes for the partner, the other sends each file and
    // waits at the gate for the partner's answer.
    void StartSizeCountWalk(const std::string& folder);
    void StartSendWalk(const std::string& folder);
    void AcceptUpload(const klhelper::BCommand& command);
    bool ProcessDownloadFileTransferCommands(const klhelper::BCommand& command);
    // The partner's answer to an offered file: write, resume (from its
    // offset when its CRC matches what is sent, else from the start), skip
    // or cancel.
    void DownloadFileAnswered(const klhelper::BCommand& command);
    void ResumeDownloadFile(const klhelper::BCommand& command);
    // The next chunk, or at the file's end the walk released to the next.
    void DownloadChunkAcknowledged();
    bool ProcessUploadFileTransferCommands(const klhelper::BCommand& command);
    void ReceivedUploadNewFile(const klhelper::BCommand& command);
    // The steps of an offered upload file, in their order. The folders on
    // the way to the file, or false after the refusal was sent.
    bool MakeUploadFileFolder(const std::wstring& path, const std::string& relative);
    // The partner's answer about a file of that name that is there already
    // (with its size in `existingSize`); a write when there is none.
    std::uint32_t AskAboutPresentUploadFile(const std::wstring& path, const std::string& utf8,
                                            const std::string& relative,
                                            std::uint64_t& existingSize);
    // The file open for a write or resume; false with `systemError` set
    // when there is no room or it could not be opened.
    bool OpenUploadFile(std::uint32_t decision, const std::wstring& path,
                        const std::string& relative, std::uint64_t existingSize, int& systemError);
    // The partner's answer to the failure to open the file.
    std::uint32_t AskAboutUploadFileError(const std::wstring& path, const std::string& utf8,
                                          int systemError);
    // Skip and stop end the file (or the transfer) as `decision` says.
    void EndUploadFileFor(std::uint32_t decision, const std::wstring& path);
    void ReceivedUploadData(const klhelper::BCommand& command);
    void ReceivedUploadFolder(const klhelper::BCommand& command);
    bool SendFileChunk(std::uint8_t restart);
    void SendSizeCount(std::uint64_t totalBytes, std::uint32_t fileCount, bool final);
    // The answer (a 253 with a decision) or none: the wait ends without one
    // when the partner aborts or ends the session (those stay queued for
    // the loop) or the thread is asked to stop.
    std::shared_ptr<klhelper::BCommand> SendUploadQuery(klhelper::BCommand& query);
    void EndCurrentDownloadFile(bool wholeTransfer, bool report);
    void EndCurrentUploadFile(bool wholeTransfer, bool report);
    // Ends a file sender that may wait at the gate: woken with 4 it ends
    // its walk (normal set, 210 to the partner) and is joined.
    void ReleaseDownloadWalk();
    void CloseUploadFile();
    // Whether a received path lies inside the upload's target folder.
    bool IsInsideUploadTarget(const std::string& path, bool folderItself) const;
    // The part of a checked path below the upload's target folder as the
    // contained opener takes it ("" for the target itself).
    std::string BelowUploadTarget(const std::string& path) const;
    // Makes the upload's target folder when it is missing; 0 or the system
    // error number.
    int MakeUploadTarget() const;

    // The walks' events.
    void OnSumFileFound(std::uint64_t size);
    void OnSendFileFound(CRecursiveFindFile& walk, const std::string& path, std::uint64_t size);
    void OnSendDirectoryFound(const std::string& path);
    void OnSendEnd();
    void OnDeleteEntry(const std::string& path, bool folder);
    void SendDeleteStatus(std::uint32_t status, const wchar_t* failureLog,
                          const std::function<void(klhelper::BCommand&)>& fill);

    // Helpers.
    void SetStateNormal();
    bool SendError(std::uint32_t kind, int systemError);
    bool SendErrorWithPath(std::uint32_t kind, int systemError, const std::wstring& path,
                           std::uint8_t pathParameter = classic::kParamTarget);
    void SendDenied(std::uint32_t operation);
    bool AskUser(const Confirmation& confirmation);
    void ReportMessage(const std::wstring& text, MessageType type);
    void ReportFormattedMessage(const wchar_t* formatId, const std::wstring& first,
                                const std::wstring& second);
    std::shared_ptr<IClassicalFileTransferStatusHandlerServer> GetStatusHandler() const;

    std::string m_CurrentFolder;
    const std::wstring m_PartnerName;
    std::vector<std::string> m_DownloadList;
    std::string m_UploadTarget;
    std::shared_ptr<CRecursiveFindFile> m_FileSumThread;
    std::shared_ptr<CRecursiveFindFile> m_FileDownloadThread;
    std::shared_ptr<CRecursiveFindFile> m_FileDeleteThread;
    klhelper::CEvent m_DownloadGate{true};
    klhelper::FileStream m_File;
    std::uint64_t m_SumBytes = 0;
    std::uint32_t m_SumFiles = 0;
    std::uint32_t m_FileIndex = 0;
    std::uint64_t m_FileSize = 0;
    std::atomic<bool> m_WaitingAtGate{false};
    std::atomic<bool> m_EndsWithSession{true};
    // Set by the destructor: the thread ends because it is released.
    std::atomic<bool> m_Released{false};
    std::atomic<std::uint32_t> m_CommandCounter{0};
    std::mutex m_StartMutex;
    std::time_t m_UploadFileTime;
    // The size the partner announced for the file it uploads.
    std::uint64_t m_UploadSize = 0;
    const std::weak_ptr<IClassicalFileTransferStatusHandlerServer> m_StatusHandler;
    bool m_TransferAllowed = true;
    int m_AccessMode = kAccessModeUndecided;
    mutable std::mutex m_ShowPartnerNameMutex;
    bool m_ShowPartnerName = false;
};

}  // namespace kldatatransceiver
