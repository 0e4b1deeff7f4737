// The upload of the server thread: the partner's folders and files written
// below the upload's target.
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/text/ClientBaseText.h"
#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "datatransfer/filetransfer/CFileTransferThreadServer.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/ServerTransferShared.h"
#include "datatransfer/filetransfer/UploadPathCheck.h"
#include "platform/files/ContainedFileOpen.h"
#include "platform/text/ControlCharacterEscape.h"

namespace kldatatransceiver
{
namespace fs = std::filesystem;
using namespace classic;

namespace
{
using serverthread::PathText;

constexpr auto kAnswerSlice = std::chrono::milliseconds(200);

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

}  // namespace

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
