// The download and upload of the server thread.
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/text/ClientBaseText.h"
#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "datatransfer/filetransfer/CFileTransferThreadServer.h"
#include "datatransfer/filetransfer/CRecursiveFindFile.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/UploadPathCheck.h"
#include "platform/files/ContainedFileOpen.h"
#include "platform/text/ControlCharacterEscape.h"

namespace kldatatransceiver
{
namespace fs = std::filesystem;
using namespace classic;

namespace
{
constexpr std::uint32_t kSizeCountEvery = 10;
constexpr auto kWalkStartDelay = std::chrono::milliseconds(100);
constexpr auto kGatePoll = std::chrono::milliseconds(100);
constexpr auto kAnswerSlice = std::chrono::milliseconds(200);
// The values the download gate is released with.
constexpr std::int32_t kGateNextFile = 1;
constexpr std::int32_t kGateStop = 4;

std::wstring PathText(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}

// A partner's path as a log line shows it.
std::wstring Shown(const std::wstring& text)
{
    return klplatform::EscapeControlCharacters(text);
}

void LogRefusedUploadPath(const wchar_t* what, const std::wstring& path, int systemError)
{
    klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadServer: the %1% %2% is not written "
                                      L"below the upload's target (error %3%)") %
                      what % Shown(path) % systemError,
                  klhelper::LogLevelError);
}

void AddFindRecord(klhelper::BCommand& command, const std::string& path)
{
    klhelper::WIN32_FIND_DATA record;
    try
    {
        record = klhelper::CFileManager::Get_WIN32_FIND_DATA(path);
    }
    catch (const std::exception&)
    {
        klhelper::Log(
            L"FileTransferThreadServer.ProcessUploadFileTransferCommands."
            L"KLCmdFT_ReplyNewFile GetFileAttributeData",
            klhelper::LogLevelError);
        record = klhelper::WIN32_FIND_DATA();
    }
    command.AddParam(kParamFindRecord, &record, static_cast<std::int32_t>(sizeof(record)));
}

std::uint64_t FileTimeOf(const std::string& path)
{
    return klhelper::CFileManager::UnixTimeToFileTime(klhelper::CFileManager::GetFileTime(path));
}
}  // namespace

void CFileTransferThreadServer::SendSizeCount(std::uint64_t totalBytes, std::uint32_t fileCount,
                                              bool final)
{
    const auto command = CreateCommand(KLCmdFT_SizeCount);
    klhelper::AddParamUInt8(*command, kParamCountFinal, final ? 1 : 0);
    command->AddParamUInt(kParamCount, fileCount);
    klhelper::AddParamUInt64(*command, kParamTotalBytes, totalBytes);
    SendCommand(*command);
}

void CFileTransferThreadServer::ReleaseDownloadWalk()
{
    if (m_FileDownloadThread)
    {
        m_DownloadGate.Set(kGateStop, true);
        m_FileDownloadThread.reset();
    }
}

void CFileTransferThreadServer::StartDownload(const klhelper::BCommand& command)
{
    const std::wstring folderText = command.GetParamString(kParamFolder).second;
    const std::string folder = klhelper::WStringToUtf8(folderText);
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
    {
        const int systemError = error ? error.value() : ENOTDIR;
        SetStateNormal();
        SendError(kErrorSourceFolder, systemError);
        std::wstring shown = folderText;
        klclientbase::WrapLeftToRightEmbedding(shown);
        ReportMessage(TranslateStringID(L"IDS_FT_SRV_MSG_ERROR_INVALID_PATH") + shown,
                      MessageTypeNormal);
        return;
    }
    const auto names = GetParamPathList(command.GetParamString(kParamPathList).second);
    if (names.empty())
    {
        SetStateNormal();
        SendError(KLFTError_NoFiles, errno);
        klhelper::Log(L"There are no files to be sent. Report KLFTError_NoFiles.",
                      klhelper::LogLevelError);
        return;
    }
    m_DownloadList.clear();
    for (const auto& name : names)
    {
        m_DownloadList.push_back(name.string());
    }
    if (!AskUser([&](IClassicalFileTransferStatusHandlerServer& handler)
                 { return handler.ConfirmDownload(m_DownloadList, folderText); }))
    {
        SetStateNormal();
        SendDenied(kDeniedDownload);
        return;
    }
    // A file sender of an earlier download may still wait at the gate (a
    // listing in between returned the thread to the normal set): it ends
    // now, telling the partner 210, before the new download begins.
    ReleaseDownloadWalk();

    RemoveExpected({KLCmdFT_RequestDownload, KLCmdFT_RequestUpload});
    InsertExpected({kMarkerDownload});
    const auto begin = CreateCommand(KLCmdFT_ReplyBeginFileTransfer);
    if (!SendCommand(*begin))
    {
        SetStateNormal();
        klhelper::Log(L"SendCommand failed of KLCmdFT_ReplyBeginFileTransfer.",
                      klhelper::LogLevelError);
        return;
    }
    ReportMessage(TranslateStringID(L"IDS_FT_SRV_MSG_PROCESS_FT"), MessageTypeNormal);

    StartSizeCountWalk(folder);

    std::this_thread::sleep_for(kWalkStartDelay);
    m_DownloadGate.Reset();

    StartSendWalk(folder);
}

void CFileTransferThreadServer::StartSizeCountWalk(const std::string& folder)
{
    if (m_FileSumThread)
    {
        m_FileSumThread->Stop();
    }
    auto sum = std::make_shared<CRecursiveFindFile>(L"TSrv::m_FileSumThread");
    sum->FindStart.connect(
        [this](CRecursiveFindFile&)
        {
            m_SumBytes = 0;
            m_SumFiles = 0;
        });
    sum->FileFound.connect([this](CRecursiveFindFile&, const std::string&, std::uint64_t size,
                                  bool&) { OnSumFileFound(size); });
    sum->FindEnd.connect([this](CRecursiveFindFile&, int)
                         { SendSizeCount(m_SumBytes, m_SumFiles, true); });
    m_FileSumThread = sum;
    sum->Start(folder, m_DownloadList, 0);
}

void CFileTransferThreadServer::StartSendWalk(const std::string& folder)
{
    auto sender = std::make_shared<CRecursiveFindFile>(L"TSrv::m_FileDownloadThread");
    sender->FindStart.connect(
        [this](CRecursiveFindFile&)
        {
            m_FileIndex = 0;
            m_FileSize = 0;
            m_File.Close();
        });
    sender->DirectoryFound.connect([this](CRecursiveFindFile&, const std::string& path, bool&)
                                   { OnSendDirectoryFound(path); });
    sender->FileFound.connect(
        [this](CRecursiveFindFile& walk, const std::string& path, std::uint64_t size, bool&)
        { OnSendFileFound(walk, path, size); });
    sender->FindEnd.connect([this](CRecursiveFindFile&, int) { OnSendEnd(); });
    sender->FindError.connect([this](CRecursiveFindFile&, int& walkError)
                              { SendError(kErrorListing, walkError); });
    m_FileDownloadThread = sender;
    sender->Start(folder, m_DownloadList, 0);
}

void CFileTransferThreadServer::OnSumFileFound(std::uint64_t size)
{
    m_SumBytes += size;
    ++m_SumFiles;
    if (m_SumFiles % kSizeCountEvery == 0)
    {
        SendSizeCount(m_SumBytes, m_SumFiles, false);
    }
}

void CFileTransferThreadServer::OnSendDirectoryFound(const std::string& path)
{
    const auto command = CreateCommand(KLCmdFT_ReplyNewDirectory);
    command->AddParam(kParamFolder, PathText(path));
    if (!SendCommand(*command))
    {
        klhelper::Log(L"SendCommand failed on sending new Directory in Download state.",
                      klhelper::LogLevelError);
    }
}

void CFileTransferThreadServer::OnSendFileFound(CRecursiveFindFile& walk, const std::string& path,
                                                std::uint64_t size)
{
    m_File.Close();
    ++m_FileIndex;
    if (m_File.Open(path, std::ios_base::in | std::ios_base::binary))
    {
        m_FileSize = size;
        InsertExpected({KLCmdFT_ReplyNewFile});
        const auto command = CreateCommand(KLCmdFT_ReplyNewFile);
        command->AddParamUInt(kParamFileNumber, m_FileIndex);
        command->AddParamUInt(kParamCrc, m_File.CalculateCRC32(0));
        command->AddParam(kParamPath, PathText(path));
        klhelper::AddParamUInt64(*command, kParamFileSize, size);
        klhelper::AddParamUInt64(*command, kParamFileTime, FileTimeOf(path));
        if (!SendCommand(*command))
        {
            klhelper::Log(L"SendCommand failed of KLCmdFT_ReplyNewFile.", klhelper::LogLevelError);
        }
    }
    else
    {
        SendErrorWithPath(kErrorFile, errno, PathText(path), 11);
    }
    m_WaitingAtGate = true;
    const std::int32_t gate = m_DownloadGate.Wait();
    m_WaitingAtGate = false;
    if (gate == kGateStop)
    {
        walk.Stop();
    }
}

void CFileTransferThreadServer::OnSendEnd()
{
    SetStateNormal();
    m_File.Close();
    ReportMessage(TranslateStringID(L"IDS_FT_SRV_MSG_PROCESS_FINISHED"), MessageTypeNormal);
    const auto command = CreateCommand(KLCmdFT_ReplyEndFileTransfer);
    if (!SendCommand(*command))
    {
        klhelper::Log(L"SendCommand failed of KLCmdFT_ReplyEndFileTransfer.",
                      klhelper::LogLevelError);
    }
}

bool CFileTransferThreadServer::SendFileChunk(std::uint8_t restart)
{
    std::int64_t read = 0;
    const klhelper::ByteArrayTuple chunk = ReadChunk(m_File, read);
    if (read < 0 || (read == 0 && m_FileSize != 0))
    {
        SendError(kErrorFile, errno != 0 ? errno : EIO);
        return false;
    }
    const auto command = CreateCommand(KLCmdFT_ReceivedFilePackage);
    command->AddParamUInt(kParamFileNumber, m_FileIndex);
    klhelper::AddParamUInt8(*command, kParamRestart, restart);
    if (read > 0)
    {
        command->AddParam(kParamChunk, chunk);
    }
    return SendCommand(*command);
}

void CFileTransferThreadServer::EndCurrentDownloadFile(bool wholeTransfer, bool report)
{
    m_File.Close();
    if (!wholeTransfer)
    {
        RemoveExpected({KLCmdFT_ReceivedFilePackage});
        m_DownloadGate.Set(kGateNextFile, true);
        return;
    }
    SetStateNormal();
    m_FileSumThread.reset();
    // Reported before the file sender wakes, whose end reports the
    // transfer's end: the log shows the abort first.
    if (report)
    {
        ReportMessage(TranslateStringID(L"IDS_FT_SRV_MSG_ABORT_FT"), MessageTypeNormal);
    }
    m_DownloadGate.Set(kGateStop, true);
}

bool CFileTransferThreadServer::ProcessDownloadFileTransferCommands(
    const klhelper::BCommand& command)
{
    if (!IsCommandExpected(kMarkerDownload))
    {
        return false;
    }
    switch (command.GetCommandType())
    {
        case KLCmdFT_ReplyNewFile:
            DownloadFileAnswered(command);
            return true;
        case KLCmdFT_ReceivedFilePackage:
            DownloadChunkAcknowledged();
            return true;
        case KLCmdFT_ReplyError:
            klhelper::Log(L"Received KLCmdFT_ReplyError", klhelper::LogLevelInfo);
            return false;
        case KLCmdFT_Abort:
            EndCurrentDownloadFile(command.GetParamUChar(kParamAbortWhole).second != 0, true);
            return true;
        default:
            return false;
    }
}

void CFileTransferThreadServer::DownloadFileAnswered(const klhelper::BCommand& command)
{
    RemoveExpected({KLCmdFT_ReplyNewFile});
    const std::uint32_t decision = command.GetParamUInt(kParamDecision).second;
    if (decision == kDecisionNothing)
    {
        return;
    }
    if (decision == kDecisionWrite)
    {
        InsertExpected({KLCmdFT_ReceivedFilePackage});
        if (!SendFileChunk(0))
        {
            klhelper::Log(
                L"S: S4:ProcessDownloadFileTransferCommands::SendFileChunk "
                L"failed",
                klhelper::LogLevelError);
        }
        return;
    }
    if (decision == kDecisionResume)
    {
        ResumeDownloadFile(command);
        return;
    }
    if (decision == kDecisionSkip)
    {
        m_DownloadGate.Set(kGateNextFile, true);
        return;
    }
    EndCurrentDownloadFile(kWholeTransfer, true);
    klhelper::Log(klhelper::LogFormat(L"Invalid enumeration type was received: %1%.") % decision,
                  klhelper::LogLevelInfo);
}

void CFileTransferThreadServer::ResumeDownloadFile(const klhelper::BCommand& command)
{
    const std::uint64_t length = command.GetParamUINT64(kParamOffset).second;
    const std::uint32_t crc = command.GetParamUInt(kParamCrc).second;
    std::uint8_t restart = 1;
    if (length > m_FileSize)
    {
        m_File.SeekToBegin();
    }
    else if (m_File.CalculateCRC32(length) == crc)
    {
        m_File.Seek(static_cast<std::int64_t>(length), std::ios_base::beg);
        restart = 0;
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadServer: resumes the "
                                          L"download of %1% at byte %2% of %3%") %
                          PathText(m_File.GetFilePath()) % length % m_FileSize,
                      klhelper::LogLevelInfo);
    }
    else
    {
        m_File.SeekToBegin();
    }
    InsertExpected({KLCmdFT_ReceivedFilePackage});
    if (!SendFileChunk(restart))
    {
        klhelper::Log(
            L"S: S3:ProcessDownloadFileTransferCommands::SendFileChunk "
            L"failed",
            klhelper::LogLevelError);
    }
}

void CFileTransferThreadServer::DownloadChunkAcknowledged()
{
    if (m_File.GetPosition() < m_FileSize)
    {
        InsertExpected({KLCmdFT_ReceivedFilePackage});
        if (!SendFileChunk(0))
        {
            klhelper::Log(L"S5:KLCmdFT_ReceivedFilePackage::SendFileChunk failed",
                          klhelper::LogLevelError);
        }
        return;
    }
    ReportFormattedMessage(L"IDS_FT_SRV_MSG_SEND_FILE", PathText(m_File.GetFilePath()),
                           std::wstring());
    RemoveExpected({KLCmdFT_ReceivedFilePackage});
    // The file sender may still be on its way to the gate.
    while (!m_WaitingAtGate && !IsStopRequested())
    {
        std::this_thread::sleep_for(kGatePoll);
    }
    m_DownloadGate.Set(kGateNextFile, true);
}

void CFileTransferThreadServer::AcceptUpload(const klhelper::BCommand& command)
{
    InsertExpected({kMarkerUpload, KLCmdFT_ReplyBeginFileTransfer});
    const std::wstring target = command.GetParamString(kParamTarget).second;
    m_UploadTarget = fs::path(klhelper::WStringToUtf8(target)).lexically_normal().string();
    std::vector<std::string> names;
    for (const auto& name : GetParamPathList(command.GetParamString(kParamPathList).second))
    {
        names.push_back(name.string());
    }
    if (!AskUser([&](IClassicalFileTransferStatusHandlerServer& handler)
                 { return handler.ConfirmUpload(names, target); }))
    {
        SetStateNormal();
        SendDenied(kDeniedUpload);
        return;
    }
    const auto goAhead = CreateCommand(KLCmdFT_RequestDownload);
    SendCommand(*goAhead);
}

bool CFileTransferThreadServer::IsInsideUploadTarget(const std::string& path,
                                                     bool folderItself) const
{
    return IsInsideUploadFolder(m_UploadTarget, path, folderItself);
}

std::string CFileTransferThreadServer::BelowUploadTarget(const std::string& path) const
{
    std::string relative = fs::path(path)
                               .lexically_normal()
                               .lexically_relative(fs::path(m_UploadTarget).lexically_normal())
                               .string();
    // A path that ends with a separator names the folder before it.
    for (;;)
    {
        if (!relative.empty() && relative.back() == '/')
        {
            relative.pop_back();
        }
        else if (relative == "." ||
                 (relative.size() > 1 && relative.compare(relative.size() - 2, 2, "/.") == 0))
        {
            relative.pop_back();
        }
        else
        {
            return relative;
        }
    }
}

int CFileTransferThreadServer::MakeUploadTarget() const
{
    std::error_code error;
    if (fs::is_directory(m_UploadTarget, error))
    {
        return 0;
    }
    // The folder the partner named and the user confirmed, taken as it is.
    fs::create_directories(m_UploadTarget, error);
    return error ? error.value() : 0;
}

void CFileTransferThreadServer::CloseUploadFile()
{
    if (!m_File.IsOpen())
    {
        return;
    }
    const std::string path = m_File.GetFilePath();
    m_File.Close();
    klhelper::CFileManager::SetFileTime(path, &m_UploadFileTime);
}

void CFileTransferThreadServer::EndCurrentUploadFile(bool wholeTransfer, bool report)
{
    m_File.Close();
    if (!wholeTransfer)
    {
        RemoveExpected({KLCmdFT_ReceivedFilePackage});
        InsertExpected({KLCmdFT_ReplyNewFile});
        return;
    }
    SetStateNormal();
    if (report)
    {
        ReportMessage(TranslateStringID(L"IDS_FT_SRV_MSG_ABORT_FT"), MessageTypeNormal);
    }
}

std::shared_ptr<klhelper::BCommand> CFileTransferThreadServer::SendUploadQuery(
    klhelper::BCommand& query)
{
    if (!SendCommand(query))
    {
        klhelper::Log(L"SendCommand failed while trying to send a upload query command.",
                      klhelper::LogLevelError);
        return nullptr;
    }
    InsertExpected({KLCmdFT_ReplyError});
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    while (!IsStopRequested())
    {
        for (auto queued = m_CommandQueue.begin(); queued != m_CommandQueue.end(); ++queued)
        {
            const std::uint8_t type = (*queued)->GetCommandType();
            // An abort or the session's end stays for the loop, which then
            // closes the file; the question has no answer.
            if (type == KLCmdFT_Abort || type == KLCmdFT_EndSession)
            {
                return nullptr;
            }
            if (type == KLCmdFT_ReplyError && (*queued)->HasParam(kParamDecision))
            {
                auto answer = *queued;
                m_CommandQueue.erase(queued);
                return answer;
            }
        }
        m_QueueCondition.wait_for(lock, kAnswerSlice);
    }
    return nullptr;
}

bool CFileTransferThreadServer::ProcessUploadFileTransferCommands(const klhelper::BCommand& command)
{
    if (!IsCommandExpected(kMarkerUpload))
    {
        return false;
    }
    switch (command.GetCommandType())
    {
        case KLCmdFT_ReplyBeginFileTransfer:
            m_File.Close();
            InsertExpected(
                {KLCmdFT_ReplyNewFile, KLCmdFT_ReplyEndFileTransfer, KLCmdFT_ReplyNewDirectory});
            RemoveExpected({KLCmdFT_ReplyBeginFileTransfer});
            ReportMessage(TranslateStringID(L"IDS_FT_SRV_MSG_PROCESS_FT"), MessageTypeNormal);
            return true;
        case KLCmdFT_ReplyNewFile:
            ReceivedUploadNewFile(command);
            return true;
        case KLCmdFT_ReceivedFilePackage:
            ReceivedUploadData(command);
            return true;
        case KLCmdFT_ReplyNewDirectory:
            ReceivedUploadFolder(command);
            return true;
        case KLCmdFT_ReplyEndFileTransfer:
            SetStateNormal();
            CloseUploadFile();
            ReportMessage(TranslateStringID(L"IDS_FT_SRV_MSG_PROCESS_FINISHED"), MessageTypeNormal);
            return true;
        case KLCmdFT_ReplyError:
        {
            const std::uint32_t decision = command.GetParamUInt(kParamDecision).second;
            if (decision == kDecisionCancelAll)
            {
                EndCurrentUploadFile(kWholeTransfer, true);
            }
            else if (decision == kDecisionSkip)
            {
                EndCurrentUploadFile(kCurrentFileOnly, false);
            }
            std::wstring path = command.GetParamString(kParamPath).second;
            klclientbase::WrapLeftToRightEmbedding(path);
            ReportMessage(
                (klhelper::LogFormat(TranslateStringID(L"IDS_FT_SRV_MSG_ERROR_GET_FILE")) % path)
                    .Str(),
                MessageTypeError);
            return true;
        }
        case KLCmdFT_Abort:
            EndCurrentUploadFile(command.GetParamUChar(kParamAbortWhole).second != 0, true);
            return true;
        default:
            klhelper::Log(
                L"A branch in ProcessUploadFileTransferCommands was executed. But it is "
                L"invalid!",
                klhelper::LogLevelWarning);
            return false;
    }
}

void CFileTransferThreadServer::ReceivedUploadFolder(const klhelper::BCommand& command)
{
    const std::wstring path = command.GetParamString(kParamTarget).second;
    if (klplatform::HasControlCharacter(path) ||
        !IsInsideUploadTarget(klhelper::WStringToUtf8(path), true))
    {
        LogRefusedUploadPath(L"folder", path, EACCES);
        SendError(kErrorTargetFolder, EACCES);
        return;
    }
    // Made from the opened target folder: a link below it is never followed.
    const std::string relative = BelowUploadTarget(klhelper::WStringToUtf8(path));
    int error = MakeUploadTarget();
    if (error == 0 && !relative.empty())
    {
        error = klplatform::MakeFoldersBelowFolder(m_UploadTarget, relative);
    }
    if (error == 0)
    {
        ReportFormattedMessage(L"IDS_FT_SRV_MSG_FOLDER_CREATED", path, std::wstring());
    }
    else
    {
        LogRefusedUploadPath(L"folder", path, error);
        SendError(kErrorTargetFolder, error);
    }
}

void CFileTransferThreadServer::ReceivedUploadNewFile(const klhelper::BCommand& command)
{
    CloseUploadFile();
    const auto fileTime = command.GetParamUINT64(kParamFileTime);
    if (fileTime.first != 0)
    {
        m_UploadFileTime =
            static_cast<std::time_t>(klhelper::CFileManager::FileTimeToUnixTime(fileTime.second));
    }
    const std::wstring path = command.GetParamString(kParamPath).second;
    m_UploadSize = command.GetParamUINT64(kParamFileSize).second;
    if (klplatform::HasControlCharacter(path) ||
        !IsInsideUploadTarget(klhelper::WStringToUtf8(path), false))
    {
        LogRefusedUploadPath(L"file", path, EACCES);
        SendError(kErrorTargetFolder, EACCES);
        return;
    }
    // What is written is the checked, normalised path, opened from the
    // target folder without following a link on the way or in its place.
    const std::string utf8 = fs::path(klhelper::WStringToUtf8(path)).lexically_normal().string();
    const std::string relative = BelowUploadTarget(utf8);
    if (!MakeUploadFileFolder(path, relative))
    {
        return;
    }

    std::uint64_t existingSize = 0;
    std::uint32_t decision = AskAboutPresentUploadFile(path, utf8, relative, existingSize);
    RemoveExpected({KLCmdFT_ReceivedFilePackage});
    InsertExpected({KLCmdFT_ReplyNewFile});

    if (decision == kDecisionWrite || decision == kDecisionResume)
    {
        int systemError = 0;
        if (OpenUploadFile(decision, path, relative, existingSize, systemError))
        {
            const auto reply = CreateCommand(KLCmdFT_ReplyNewFile);
            klhelper::AddParamUInt64(*reply, kParamOffset, m_File.GetSize());
            if (!SendCommand(*reply))
            {
                klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyNewFile.",
                              klhelper::LogLevelError);
            }
            return;
        }
        decision = AskAboutUploadFileError(path, utf8, systemError);
    }
    EndUploadFileFor(decision, path);
}

bool CFileTransferThreadServer::MakeUploadFileFolder(const std::wstring& path,
                                                     const std::string& relative)
{
    const std::string::size_type separator = relative.rfind('/');
    int folderError = MakeUploadTarget();
    if (folderError == 0 && separator != std::string::npos)
    {
        folderError =
            klplatform::MakeFoldersBelowFolder(m_UploadTarget, relative.substr(0, separator));
    }
    if (folderError != 0)
    {
        LogRefusedUploadPath(L"file", path, folderError);
        SendError(kErrorTargetFolder, folderError);
        return false;
    }
    return true;
}

std::uint32_t CFileTransferThreadServer::AskAboutPresentUploadFile(const std::wstring& path,
                                                                   const std::string& utf8,
                                                                   const std::string& relative,
                                                                   std::uint64_t& existingSize)
{
    klhelper::FileStream existing;
    int existingError = 0;
    // Only an existing file is a question of overwriting or resuming; a
    // folder or a link of that name fails to open below and is asked about
    // as such.
    if (!existing.OpenBelowFolder(m_UploadTarget, relative,
                                  std::ios_base::in | std::ios_base::binary, false, existingError))
    {
        return kDecisionWrite;
    }
    existingSize = existing.GetSize();
    const std::uint32_t crc = existing.CalculateCRC32(0);
    existing.Close();
    const auto query = CreateCommand(KLCmdFT_ReplyError);
    query->AddParamUInt(kParamErrorKind, kErrorUploadTargetExists);
    query->AddParamUInt(kParamSystemError, 0);
    query->AddParamUInt(kParamDecision, kDecisionSkip);
    klhelper::AddParamUInt64(*query, kParamFileSize, existingSize);
    query->AddParamUInt(kParamCrc, crc);
    AddFindRecord(*query, utf8);
    query->AddParam(kParamPath, path);
    const auto answer = SendUploadQuery(*query);
    return answer ? answer->GetParamUInt(kParamDecision).second : kDecisionStopQuietly;
}

bool CFileTransferThreadServer::OpenUploadFile(std::uint32_t decision, const std::wstring& path,
                                               const std::string& relative,
                                               std::uint64_t existingSize, int& systemError)
{
    // The file is refused before its first byte when the target's file
    // system cannot hold what it still lacks.
    const std::uint64_t lacking = m_UploadSize > existingSize ? m_UploadSize - existingSize : 0;
    if (!klplatform::FolderHasRoomFor(m_UploadTarget, lacking))
    {
        systemError = ENOSPC;
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadServer: the file %1% of %2% "
                                          L"bytes does not fit into the upload's target") %
                          Shown(path) % m_UploadSize,
                      klhelper::LogLevelError);
        return false;
    }
    if (decision == kDecisionWrite)
    {
        RemoveExpected({KLCmdFT_ReplyNewFile});
        InsertExpected({KLCmdFT_ReceivedFilePackage});
        ReportFormattedMessage(L"IDS_FT_SRV_MSG_WRITE_FILE", path, std::wstring());
        return m_File.OpenBelowFolder(
            m_UploadTarget, relative,
            std::ios_base::in | std::ios_base::out | std::ios_base::trunc | std::ios_base::binary,
            false, systemError);
    }
    InsertExpected({KLCmdFT_ReceivedFilePackage});
    RemoveExpected({KLCmdFT_ReplyNewFile});
    ReportFormattedMessage(L"IDS_FT_SRV_MSG_RESUME_FILE", path, std::wstring());
    const bool opened = m_File.OpenBelowFolder(
        m_UploadTarget, relative, std::ios_base::in | std::ios_base::out | std::ios_base::binary,
        false, systemError);
    if (opened)
    {
        m_File.SeekToEnd();
    }
    return opened;
}

std::uint32_t CFileTransferThreadServer::AskAboutUploadFileError(const std::wstring& path,
                                                                 const std::string& utf8,
                                                                 int systemError)
{
    if (systemError == ELOOP)
    {
        LogRefusedUploadPath(L"file", path, systemError);
    }
    const auto query = CreateCommand(KLCmdFT_ReplyError);
    query->AddParamUInt(kParamErrorKind, kErrorFile);
    query->AddParamUInt(kParamSystemError, static_cast<std::uint32_t>(systemError));
    // A link's target is none of the partner's business: its size and
    // record are not told.
    std::error_code linkError;
    const bool link = fs::is_symlink(fs::symlink_status(utf8, linkError));
    klhelper::AddParamUInt64(*query, kParamFileSize,
                             link ? 0 : klhelper::CFileManager::GetFileSize(utf8));
    if (link)
    {
        const klhelper::WIN32_FIND_DATA none = klhelper::WIN32_FIND_DATA();
        query->AddParam(kParamFindRecord, &none, static_cast<std::int32_t>(sizeof(none)));
    }
    else
    {
        AddFindRecord(*query, utf8);
    }
    query->AddParam(kParamPath, path);
    const auto answer = SendUploadQuery(*query);
    RemoveExpected({KLCmdFT_ReceivedFilePackage});
    InsertExpected({KLCmdFT_ReplyNewFile});
    const std::uint32_t decision =
        answer ? answer->GetParamUInt(kParamDecision).second : kDecisionStopQuietly;
    if (decision != kDecisionSkip && decision != kDecisionCancelAll &&
        decision != kDecisionStopQuietly)
    {
        klhelper::Log(
            L"Could not open file for upload, because the resume type is "
            L"incorrect. SendUploadQuery returned with invalid result.",
            klhelper::LogLevelError);
    }
    return decision;
}

void CFileTransferThreadServer::EndUploadFileFor(std::uint32_t decision, const std::wstring& path)
{
    switch (decision)
    {
        case kDecisionSkip:
            EndCurrentUploadFile(kCurrentFileOnly, false);
            ReportFormattedMessage(L"IDS_FT_SRV_MSG_SKIP", path, std::wstring());
            break;
        case kDecisionCancelAll:
            EndCurrentUploadFile(kWholeTransfer, true);
            ReportFormattedMessage(L"IDS_FT_SRV_MSG_SKIPALL", std::wstring(), std::wstring());
            break;
        case kDecisionStopQuietly:
            EndCurrentUploadFile(kWholeTransfer, false);
            break;
        default:
            break;
    }
}

void CFileTransferThreadServer::ReceivedUploadData(const klhelper::BCommand& command)
{
    InsertExpected({KLCmdFT_ReplyNewFile});
    const klhelper::ByteArrayTuple data = command.GetParam(kParamChunk);
    const std::uint32_t index = command.GetParamUInt(kParamFileNumber).second;
    const std::uint64_t length = data.Length() > 0 ? static_cast<std::uint64_t>(data.Length()) : 0;
    if (m_File.IsOpen() && (length > m_UploadSize || m_File.GetPosition() > m_UploadSize - length))
    {
        // The partner announced the file's size; what goes past it is not
        // written and ends the file as a failed write does.
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadServer: the partner sent more than "
                                          L"the %1% bytes it announced for %2%") %
                          m_UploadSize % Shown(PathText(m_File.GetFilePath())),
                      klhelper::LogLevelError);
        m_File.Close();
        InsertExpected({KLCmdFT_ReplyNewFile});
        RemoveExpected({KLCmdFT_ReceivedFilePackage});
        SendError(kErrorFile, EFBIG);
        return;
    }
    if (data.Length() != 0)
    {
        const std::int64_t written =
            m_File.IsOpen() ? m_File.Write(data.Data(), data.Length()) : -1;
        if (written <= 0)
        {
            const int systemError = errno != 0 ? errno : EIO;
            m_File.Close();
            InsertExpected({KLCmdFT_ReplyNewFile});
            RemoveExpected({KLCmdFT_ReceivedFilePackage});
            SendError(kErrorFile, systemError);
            return;
        }
    }
    const auto receipt = CreateCommand(KLCmdFT_ReceivedFilePackage);
    // The receipt's file number is 8 bytes wide, the u32 extended with its
    // sign.
    receipt->AddParam(kParamFileNumber,
                      klhelper::SerializeInteger64(static_cast<std::int32_t>(index)));
    if (!SendCommand(*receipt))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReceivedFilePackage.",
                      klhelper::LogLevelError);
    }
}

}  // namespace kldatatransceiver
