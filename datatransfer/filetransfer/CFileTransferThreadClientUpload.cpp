// The upload of the client thread: the walks over the chosen files and
// folders, and the files sent in chunks.
#include <cerrno>
#include <cstring>
#include <thread>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "datatransfer/filetransfer/CFileTransferThreadClient.h"
#include "datatransfer/filetransfer/CRecursiveFindFile.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/ClientTransferShared.h"

namespace kldatatransceiver
{
using namespace classic;

namespace
{
using clientthread::CopyFindRecord;
using clientthread::SizeText;
using clientthread::WideOf;

constexpr auto kSumSearchDelay = std::chrono::milliseconds(50);
constexpr auto kUploadWalkDelay = std::chrono::milliseconds(100);
constexpr auto kReleaseSlice = std::chrono::milliseconds(50);
constexpr std::uint32_t kTotalsEvery = 10;
}  // namespace

std::string CFileTransferThreadClient::RemoteUploadFolder(const std::string& localPath) const
{
    std::lock_guard<std::mutex> lock(m_SelectionMutex);
    std::string relative = klhelper::CFileManager::GetRelativePath(m_SourceFolder, localPath);
    if (!relative.empty() && relative.front() == '/')
    {
        relative.erase(0, 1);
    }
    if (klhelper::CFileManager::ContainsSlash(m_TargetFolder))
    {
        klhelper::CFileManager::ToSlashSeparators(relative);
    }
    std::string remote = m_TargetFolder;
    if (!relative.empty())
    {
        if (remote.empty() || (remote.back() != '/' && remote.back() != '\\'))
        {
            remote += "/";
        }
        remote += relative;
    }
    return remote;
}

void CFileTransferThreadClient::ReportCountedTotals()
{
    m_FileCount = m_CountedFiles.load();
    m_ByteTotal = m_CountedBytes.load();
    ReportTotals();
}

void CFileTransferThreadClient::StopUploadWalks()
{
    std::lock_guard<std::mutex> lock(m_WalksMutex);
    for (const auto& walk : {m_FileSumThread, m_FileUploadThread})
    {
        if (walk)
        {
            walk->Stop();
        }
    }
}

void CFileTransferThreadClient::ReleaseUploadWalk()
{
    std::lock_guard<std::recursive_mutex> lock(m_UploadReleaseMutex);
    m_UploadRelease.Set(1, true);
}

void CFileTransferThreadClient::StartUploadWalks()
{
    std::string source;
    std::vector<std::string> selection;
    {
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        source = m_SourceFolder;
        selection = m_Selection;
    }
    std::this_thread::sleep_for(kSumSearchDelay);
    std::shared_ptr<CRecursiveFindFile> previousSum;
    std::shared_ptr<CRecursiveFindFile> previousWalk;
    {
        std::lock_guard<std::mutex> lock(m_WalksMutex);
        previousSum = std::move(m_FileSumThread);
        previousWalk = std::move(m_FileUploadThread);
    }
    // Released outside the lock: each joins its thread.
    previousSum.reset();
    previousWalk.reset();

    auto sum = std::make_shared<CRecursiveFindFile>(L"CFileTransferThreadClient.FileSumThread");
    sum->FindStart.connect(
        [this](CRecursiveFindFile&)
        {
            m_CountedBytes = 0;
            m_CountedFiles = 0;
        });
    sum->FileFound.connect(
        [this](CRecursiveFindFile&, const std::string&, std::uint64_t size, bool&)
        {
            m_CountedBytes += size;
            if (++m_CountedFiles % kTotalsEvery == 0)
            {
                ReportCountedTotals();
            }
        });
    sum->FindEnd.connect([this](CRecursiveFindFile&, int) { ReportCountedTotals(); });
    sum->FindError.connect([](CRecursiveFindFile&, int&) {});
    {
        std::lock_guard<std::mutex> lock(m_WalksMutex);
        m_FileSumThread = sum;
    }
    sum->Start(source, selection, 0);

    std::this_thread::sleep_for(kUploadWalkDelay);
    m_UploadRelease.Reset();
    auto walk = std::make_shared<CRecursiveFindFile>(L"CFileTransferThreadClient.FileUploadThread");
    walk->FindStart.connect([this](CRecursiveFindFile&) { OnUploadWalkStart(); });
    walk->DirectoryFound.connect([this](CRecursiveFindFile&, const std::string& path, bool&)
                                 { OnDirectoryFound_UploadThread(path); });
    walk->FileFound.connect(
        [this](CRecursiveFindFile& found, const std::string& path, std::uint64_t size, bool&)
        { OnFileFound_UploadThread(found, path, size); });
    walk->FindEnd.connect([this](CRecursiveFindFile&, int) { OnFindEnd_UploadThread(); });
    walk->FindError.connect([this](CRecursiveFindFile&, int&)
                            { AddLogEntry(TranslateStringID(L"IDS_FT_MSG_SERVER_ERROR")); });
    {
        std::lock_guard<std::mutex> lock(m_WalksMutex);
        m_FileUploadThread = walk;
    }
    walk->Start(source, selection, 0);
}

void CFileTransferThreadClient::OnUploadWalkStart()
{
    m_UploadFileNumber = 0;
    m_FileName.clear();
    m_LocalFolder.clear();
    m_RemoteFolder.clear();
    m_LocalFindData = klhelper::WIN32_FIND_DATA();
    m_FileSize = 0;
    m_FileDone = 0;
    const auto command = CreateCommand(KLCmdFT_ReplyBeginFileTransfer);
    if (!SendCommand(*command))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyBeginFileTransfer. ",
                      klhelper::LogLevelError);
    }
}

void CFileTransferThreadClient::OnDirectoryFound_UploadThread(const std::string& path)
{
    if (!GetStatusHandler())
    {
        return;
    }
    const std::string remote = RemoteUploadFolder(path);
    const auto command = CreateCommand(KLCmdFT_ReplyNewDirectory);
    command->AddParam(kParamTarget, WideOf(remote));
    if (SendCommand(*command))
    {
        AddFormattedLogEntry(L"IDS_FT_LOG_CREATE_REMOTE_FOLDER", {WideOf(remote)});
    }
    else
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyNewDirectory. ",
                      klhelper::LogLevelError);
    }
}

void CFileTransferThreadClient::OnFileFound_UploadThread(CRecursiveFindFile& walk,
                                                         const std::string& path,
                                                         std::uint64_t size)
{
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    m_File.Close();
    ++m_UploadFileNumber;
    m_FileDone = m_UploadSize = size;
    m_FileSize = 0;
    m_FileName = klhelper::CFileManager::GetFileName(path);
    m_LocalFolder = klhelper::CFileManager::GetDirectoryPart(path);
    try
    {
        m_LocalFindData = klhelper::CFileManager::Get_WIN32_FIND_DATA(path);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"FileTransferThreadClient.OnFileFound_UploadThread: "
                                          L"%1%") %
                          error.what(),
                      klhelper::LogLevelError);
        m_LocalFindData = klhelper::WIN32_FIND_DATA();
    }
    if (!GetStatusHandler())
    {
        return;
    }
    m_RemoteFolder = RemoteUploadFolder(m_LocalFolder);
    if (!m_RemoteFolder.empty() && m_RemoteFolder.back() != '/' && m_RemoteFolder.back() != '\\')
    {
        m_RemoteFolder += "/";
    }
    m_RemoteFindData = klhelper::WIN32_FIND_DATA();
    if (m_File.Open(path, std::ios_base::in | std::ios_base::binary))
    {
        m_UploadSize = size;
        InsertExpected({KLCmdFT_ReplyNewFile});
        const auto command = CreateCommand(KLCmdFT_ReplyNewFile);
        command->AddParamUInt(kParamFileNumber, m_UploadFileNumber);
        command->AddParam(kParamFindRecord, &m_LocalFindData,
                          static_cast<std::int32_t>(sizeof(m_LocalFindData)));
        command->AddParam(kParamPath, WideOf(m_RemoteFolder + m_FileName));
        klhelper::AddParamUInt64(*command, kParamFileSize, size);
        klhelper::AddParamUInt64(
            *command, kParamFileTime,
            klhelper::CFileManager::UnixTimeToFileTime(klhelper::CFileManager::GetFileTime(path)));
        fileLock.unlock();
        if (!SendCommand(*command))
        {
            klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyNewFile. ",
                          klhelper::LogLevelError);
        }
        const auto thread = walk.GetThread();
        while (m_UploadRelease.Wait(kReleaseSlice) == klhelper::CEvent::TimedOut)
        {
            if (!thread || walk.IsStopRequested())
            {
                break;
            }
        }
        return;
    }
    const int systemError = errno;
    fileLock.unlock();
    const auto handler = GetStatusHandler();
    const std::uint32_t decision =
        handler
            ? handler->AskFileError(IClassicalFileTransferStatusHandlerClient::FileOperationRead,
                                    m_FileName, m_LocalFolder, systemError, true)
            : static_cast<std::uint32_t>(kDecisionSkip);
    if (decision == kDecisionSkip)
    {
        StopTransfer(kCurrentFileOnly, true);
    }
    else
    {
        StopTransfer(kWholeTransfer, true);
        walk.Stop();
    }
}

void CFileTransferThreadClient::OnFindEnd_UploadThread()
{
    const auto command = CreateCommand(KLCmdFT_ReplyEndFileTransfer);
    if (!SendCommand(*command))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyEndFileTransfer. ",
                      klhelper::LogLevelError);
    }
    // The upload ends here at once, as if the partner's 210 had come.
    const auto local = CreateCommand(KLCmdFT_ReplyEndFileTransfer);
    ProcessUploadFileTransferCommands(*local);
}

bool CFileTransferThreadClient::ProcessUploadFileTransferCommands(const klhelper::BCommand& command)
{
    if (!IsCommandExpected(kMarkerUpload))
    {
        return false;
    }
    switch (command.GetCommandType())
    {
        case KLCmdFT_RequestDownload:
        {
            m_FileNumber = 0;
            m_TransferredTotal = 0;
            m_FileSize = 0;
            m_FileDone = 0;
            if (const auto handler = GetStatusHandler())
            {
                handler->OnUploadStarted();
            }
            InsertExpected({KLCmdFT_ReplyNewFile});
            StartUploadWalks();
            return true;
        }
        case KLCmdFT_ReplyNewFile:
            UploadFileReady(command);
            return true;
        case KLCmdFT_ReceivedFilePackage:
            UploadPackageReceived();
            return true;
        case KLCmdFT_ReplyEndFileTransfer:
            UploadEnded();
            return true;
        case KLCmdFT_ReplyError:
            UploadError(command);
            return true;
        case KLCmdFT_Abort:
            klhelper::Log(L"The command KLCmdFT_Abort was received while uploading. Ignored. ",
                          klhelper::LogLevelWarning);
            return true;
        default:
            return false;
    }
}

void CFileTransferThreadClient::UploadEnded()
{
    ResetToSessionState();
    {
        std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
        m_File.Close();
    }
    if (const auto handler = GetStatusHandler())
    {
        handler->OnTransferEnded(IClassicalFileTransferStatusHandlerClient::EndedUpload);
    }
}

void CFileTransferThreadClient::UploadFileReady(const klhelper::BCommand& command)
{
    const std::uint64_t offset = command.GetParamUINT64(kParamOffset).second;
    m_FileSize = offset;
    m_LocalSize = offset;
    std::uint64_t counted = m_CountedBytes.load();
    while (!m_CountedBytes.compare_exchange_weak(counted, counted > offset ? counted - offset : 0))
    {
    }
    ++m_FileNumber;
    InsertExpected({KLCmdFT_ReceivedFilePackage});
    if (SendFileChunk())
    {
        ReportProgress();
        ReportCountedTotals();
    }
    else
    {
        klhelper::Log(L"S2: KLCmdFT_ReplyNewFile::SendFileChunk failed", klhelper::LogLevelError);
        ReportLocalReadError();
    }
}

void CFileTransferThreadClient::UploadPackageReceived()
{
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    if (m_File.IsOpen() && m_File.GetPosition() < m_UploadSize)
    {
        fileLock.unlock();
        InsertExpected({KLCmdFT_ReceivedFilePackage});
        if (!SendFileChunk())
        {
            klhelper::Log(L"S2: KLCmdFT_ReplyNewFile::SendFileChunk failed",
                          klhelper::LogLevelError);
            ReportLocalReadError();
        }
        ReportProgress();
        return;
    }
    fileLock.unlock();
    RemoveExpected({KLCmdFT_ReceivedFilePackage});
    const std::wstring localPath = WideOf(m_LocalFolder + m_FileName);
    const std::wstring remotePath = WideOf(m_RemoteFolder + m_FileName);
    if (m_LocalSize != 0)
    {
        AddFormattedLogEntry(
            L"IDS_FT_LOG_RESUME_UPLOAD",
            {localPath, remotePath, SizeText(m_UploadSize - m_LocalSize), SizeText(m_UploadSize)});
    }
    else
    {
        AddFormattedLogEntry(L"IDS_FT_LOG_UPLOAD_FILE",
                             {localPath, remotePath, SizeText(m_UploadSize)});
    }
    ReportProgress();
    // The walk goes on with the next item and writes the file's fields.
    ReleaseUploadWalk();
}

bool CFileTransferThreadClient::SendFileChunk()
{
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    std::int64_t read = -1;
    klhelper::ByteArrayTuple chunk;
    if (m_File.IsOpen())
    {
        chunk = ReadChunk(m_File, read);
    }
    const bool good = read > 0 || (read == 0 && m_File.IsOpen() && m_File.GetSize() == 0);
    if (!good)
    {
        klhelper::Log(L"SendFileChunk: Read failed. ", klhelper::LogLevelError);
        return false;
    }
    m_TransferredTotal += static_cast<std::uint64_t>(read);
    m_FileSize += static_cast<std::uint64_t>(read);
    const auto command = CreateCommand(KLCmdFT_ReceivedFilePackage);
    command->AddParamUInt(kParamFileNumber, m_UploadFileNumber);
    if (read != 0)
    {
        command->AddParam(kParamChunk, chunk);
    }
    fileLock.unlock();
    return SendCommand(*command);
}

void CFileTransferThreadClient::ReportLocalReadError()
{
    std::uint32_t decision = kDecisionSkip;
    if (const auto handler = GetStatusHandler())
    {
        decision =
            handler->AskFileError(IClassicalFileTransferStatusHandlerClient::FileOperationRead,
                                  m_FileName, std::string(), -1, m_PartnerValue != kVersionValue);
    }
    const auto command = CreateCommand(KLCmdFT_ReplyError);
    command->AddParamUInt(kParamErrorKind, kErrorFile);
    command->AddParamUInt(kParamSystemError, 0xFFFFFFFF);
    command->AddParam(kParamPath, WideOf(m_FileName));
    command->AddParamUInt(kParamDecision, decision);
    if (!SendCommand(*command))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyError.",
                      klhelper::LogLevelError);
    }
    if (decision == kDecisionCancelAll)
    {
        StopTransfer(kWholeTransfer, false);
    }
    else if (decision == kDecisionSkip)
    {
        StopTransfer(kCurrentFileOnly, false);
        ReleaseUploadWalk();
    }
}

void CFileTransferThreadClient::UploadError(const klhelper::BCommand& command)
{
    const std::uint32_t kind = command.GetParamUInt(kParamErrorKind).second;
    const auto handler = GetStatusHandler();
    switch (kind)
    {
        case kErrorDenied:
            if (handler)
            {
                handler->OnTransferEnded(IClassicalFileTransferStatusHandlerClient::EndedUpload);
            }
            HandleReplyError(command);
            return;
        case kErrorUploadTargetExists:
            UploadResumeQuery(command);
            return;
        case kErrorFile:
        {
            m_FileSize = command.GetParamUINT64(kParamFileSize).second;
            CopyFindRecord(command.GetParam(kParamFindRecord), m_RemoteFindData);
            m_RemoteFolder = klhelper::CFileManager::GetDirectoryPart(
                klhelper::WStringToUtf8(command.GetParamString(kParamPath).second));
            std::uint32_t decision = kDecisionSkip;
            if (handler)
            {
                decision = handler->AskRemoteError(
                    m_FileName, m_LocalFolder, kErrorFile,
                    static_cast<int>(command.GetParamUInt(kParamSystemError).second));
            }
            const auto answer = CreateCommand(KLCmdFT_ReplyError);
            answer->AddParamUInt(kParamDecision, decision);
            SendCommand(*answer);
            if (decision == kDecisionSkip || decision == kDecisionStopQuietly)
            {
                StopTransfer(kCurrentFileOnly, false);
                ReleaseUploadWalk();
            }
            else
            {
                StopTransfer(kWholeTransfer, false);
            }
            return;
        }
        case kErrorTargetFolder:
        {
            if (!handler)
            {
                StopTransfer(kCurrentFileOnly, true);
                ReleaseUploadWalk();
                return;
            }
            const std::uint32_t decision = handler->AskFileError(
                IClassicalFileTransferStatusHandlerClient::FileOperationWrite, m_FileName,
                m_LocalFolder, static_cast<int>(command.GetParamUInt(kParamSystemError).second),
                true);
            if (IsStopRequested())
            {
                return;
            }
            StopForDecision(decision,
                            L"The file could not be uploaded because the resume type "
                            L"(%1%) is invalid.");
            if (decision == kDecisionSkip || decision == kDecisionStopQuietly)
            {
                // The walk waits for this file: it goes on with the next.
                ReleaseUploadWalk();
            }
            return;
        }
        default:
            return;
    }
}

void CFileTransferThreadClient::UploadResumeQuery(const klhelper::BCommand& command)
{
    const std::uint64_t remoteSize = command.GetParamUINT64(kParamFileSize).second;
    m_FileSize = remoteSize;
    CopyFindRecord(command.GetParam(kParamFindRecord), m_RemoteFindData);
    m_RemoteFolder = klhelper::CFileManager::GetDirectoryPart(
        klhelper::WStringToUtf8(command.GetParamString(kParamPath).second));
    const std::string localPath = m_LocalFolder + m_FileName;
    const bool compare = UploadMatchesPartnerFile(command, localPath, remoteSize);
    std::uint32_t decision = kDecisionSkip;
    if (compare)
    {
        if (m_FileDone != remoteSize)
        {
            decision = kDecisionResume;
        }
        else
        {
            AddFormattedLogEntry(L"IDS_FT_LOG_UPLOAD_SKIP_IDENTICAL", {WideOf(localPath)});
        }
    }
    else if (const auto handler = GetStatusHandler())
    {
        decision = AskFileExists(*handler, remoteSize, m_FileDone);
        if (IsStopRequested())
        {
            return;
        }
    }
    const auto answer = CreateCommand(KLCmdFT_ReplyError);
    answer->AddParamUInt(kParamFileNumber, m_UploadFileNumber);
    answer->AddParamUInt(kParamDecision, decision);
    SendCommand(*answer);
    ApplyUploadDecision(decision, localPath, remoteSize);
}

bool CFileTransferThreadClient::UploadMatchesPartnerFile(const klhelper::BCommand& command,
                                                         const std::string& localPath,
                                                         std::uint64_t remoteSize)
{
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    const bool open = m_File.IsOpen();
    m_FileDone = open ? m_File.GetSize() : klhelper::CFileManager::GetFileSize(localPath);
    const bool sizeOnly = IsPartnerKindSizeOnly();
    bool compare = sizeOnly;
    if (!sizeOnly)
    {
        std::uint32_t localCrc = 0;
        if (open)
        {
            localCrc = m_File.CalculateCRC32(remoteSize);
            m_File.Open(localPath, std::ios_base::in | std::ios_base::binary);
        }
        else
        {
            klhelper::FileStream temporary;
            if (temporary.Open(localPath, std::ios_base::in | std::ios_base::binary))
            {
                localCrc = temporary.CalculateCRC32(0);
            }
        }
        const auto remoteCrc = command.GetParamUInt(kParamCrc);
        if (remoteCrc.first == 0)
        {
            klhelper::Log(
                L"CFileTransferThreadClient::ProcessUploadFileTransferCommands: CRC is not set",
                klhelper::LogLevelError);
        }
        compare = remoteCrc.first != 0 && remoteCrc.second != 0 && remoteCrc.second == localCrc;
    }
    return compare;
}

void CFileTransferThreadClient::ApplyUploadDecision(std::uint32_t decision,
                                                    const std::string& localPath,
                                                    std::uint64_t remoteSize)
{
    switch (decision)
    {
        case kDecisionWrite:
            m_FileSize = 0;
            break;
        case kDecisionResume:
        {
            std::unique_lock<std::recursive_mutex> lock(m_FileMutex);
            if (m_File.IsOpen())
            {
                // The partner appends from its size.
                m_File.Seek(static_cast<std::int64_t>(remoteSize), std::ios_base::beg);
                klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: resumes the upload "
                                                  L"of %1% at byte %2% of %3%") %
                                  WideOf(localPath) % remoteSize % m_File.GetSize(),
                              klhelper::LogLevelInfo);
                break;
            }
            lock.unlock();
            StopTransfer(kCurrentFileOnly, false);
            ReleaseUploadWalk();
            break;
        }
        case kDecisionSkip:
        case kDecisionStopQuietly:
            StopTransfer(kCurrentFileOnly, false);
            ReleaseUploadWalk();
            break;
        default:
            StopTransfer(kWholeTransfer, false);
            break;
    }
}

}  // namespace kldatatransceiver
