#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileManagerHelpers.h"
#include "datatransfer/filetransfer/IClassicalFileTransferStatusHandlerServer.h"

namespace kldatatransceiver
{

// The operation a refusal names (parameter 7 of a refusal; 0 for none).
using enumFTServerActionType = std::uint32_t;
// The kind of a root in a listing (parameter 11, one value per item).
using eDriveType = std::uint32_t;

// What the connecting side of a classic file transfer shows: the window
// logic implements it. Decisions answer the values of the classic file
// transfer (1 write, 3 resume, 5 skip, 6 cancel all, 7 stop this file).
//
// Threads: called on the client thread, inside the requests on the
// caller's thread and on the upload's walk threads; the implementation
// hands the reports to the main thread itself, and the questions block
// their caller while the user decides.
class IClassicalFileTransferStatusHandlerClient : public IClassicalFileTransferStatusHandlerBase
{
public:
    enum StopReason : int
    {
        StopReasonOther = 0,
        StopReasonByServer = 1,
        StopReasonByClient = 2,
    };
    enum StateWhenEnded : int
    {
        EndedDownload = 1,
        EndedUpload = 2,
    };
    // What went wrong locally (AskFileError).
    enum FileOperation : int
    {
        FileOperationCreate = 0,
        FileOperationRead = 1,
        FileOperationWrite = 2,
    };
    using FindRecords = std::shared_ptr<std::vector<klhelper::WIN32_FIND_DATA>>;
    using DriveTypes = std::shared_ptr<std::vector<eDriveType>>;

    virtual void AddLogEntry(const std::wstring& text, MessageType kind,
                             enumFTServerActionType operation) = 0;
    virtual void SetRemoteBusy(bool busy) = 0;
    virtual void OnSessionEnded(StopReason reason) = 0;
    virtual void OnDownloadStarted() = 0;
    virtual void OnUploadStarted() = 0;
    virtual void OnTransferEnded(int state) = 0;
    virtual void OnProgress(std::uint32_t fileNumber, const std::string& fileName,
                            std::uint64_t fileSize, std::uint64_t fileDone,
                            const std::string& localFolder, std::uint64_t transferredTotal) = 0;
    // Records absent: an empty listing whatever the count.
    virtual void OnDirectoryContent(const FindRecords& records, int count,
                                    const std::string& folder, const DriveTypes& driveTypes) = 0;
    virtual void OnTotals(std::uint32_t fileCount, std::uint64_t byteTotal) = 0;
    virtual void OnNewFolderResult(const std::wstring& path, int error) = 0;
    virtual void OnRenameDone() = 0;
    virtual void OnDeleteStarted() = 0;
    virtual void OnDeleteFinished() = 0;
    virtual void OnDeleteItemResult(const std::string& path, int error) = 0;
    virtual std::uint32_t AskFileExists(const std::string& fileName, std::uint64_t remoteSize,
                                        std::uint64_t localSize, const std::wstring& remoteTime,
                                        const std::wstring& localTime,
                                        const std::string& remoteFolder,
                                        const std::string& localFolder) = 0;
    virtual std::uint32_t AskFileError(int operation, const std::string& fileName,
                                       const std::string& folder, int error, bool choice) = 0;
    virtual std::uint32_t AskRemoteError(const std::string& fileName, const std::string& folder,
                                         int errorClass, int error) = 0;
    virtual void OnRootEmpty() = 0;
};

// What the window logic asks of the client thread. The requests answer
// false and send nothing unless the thread is idle.
class IClassicalFileTransferOperationHandlerClient
{
public:
    virtual ~IClassicalFileTransferOperationHandlerClient() = default;

    // An empty folder asks for the roots.
    virtual bool RequestDirectory(const std::string& folder) = 0;
    virtual bool Upload(const std::string& localFolder, const std::string& remoteFolder,
                        const std::vector<std::string>& names) = 0;
    virtual bool Download(const std::string& remoteFolder, const std::string& localFolder,
                          const std::vector<std::string>& names) = 0;
    virtual bool NewFolder(const std::string& remotePath) = 0;
    virtual bool Delete(const std::string& remoteFolder, const std::vector<std::string>& names) = 0;
    virtual void Rename(const std::string& remoteFolder, const std::wstring& oldName,
                        const std::wstring& newName) = 0;
    virtual bool Cancel() = 0;
    virtual bool Abort() = 0;
};

}  // namespace kldatatransceiver
