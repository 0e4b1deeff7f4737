// The download of the server thread: the walks over the asked folders and
// the files sent in chunks.
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/text/ClientBaseText.h"
#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "datatransfer/filetransfer/CFileTransferThreadServer.h"
#include "datatransfer/filetransfer/CRecursiveFindFile.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/ServerTransferShared.h"

namespace kldatatransceiver
{
namespace fs = std::filesystem;
using namespace classic;

namespace
{
using serverthread::PathText;

constexpr std::uint32_t kSizeCountEvery = 10;
constexpr auto kWalkStartDelay = std::chrono::milliseconds(100);
constexpr auto kGatePoll = std::chrono::milliseconds(100);
// The values the download gate is released with.
constexpr std::int32_t kGateNextFile = 1;
constexpr std::int32_t kGateStop = 4;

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
    const auto names = ListedPathsOrRefuse(command);
    if (names.empty())
    {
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

}  // namespace kldatatransceiver
