#include "datatransfer/filetransfer/CFileTransferThreadServer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/text/ClientBaseText.h"
#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/CRecursiveFindFile.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/UploadPathCheck.h"
#include "platform/text/ControlCharacterEscape.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"

namespace kldatatransceiver
{
namespace fs = std::filesystem;
using namespace classic;

namespace
{
// Session-channel flags of control commands.
constexpr std::uint32_t kControlFlags = 136;
constexpr std::uint32_t kDestinationMask = 1;
constexpr std::uint32_t kSequenceWrap = 100000000;
constexpr auto kCommandSlice = std::chrono::milliseconds(10);
constexpr auto kDeletePause = std::chrono::milliseconds(5);
constexpr std::uint32_t kRefusalRouting = 2;
constexpr std::size_t kFindRecordSize = sizeof(klhelper::WIN32_FIND_DATA);

std::shared_ptr<IClassicalFileTransferStatusHandlerServer> ServerHandlerOf(
    const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options)
{
    return options ? std::dynamic_pointer_cast<IClassicalFileTransferStatusHandlerServer>(
                         options->GetClassicalStatusHandler())
                   : nullptr;
}

std::wstring Wide(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}

std::vector<std::string> Utf8Names(const std::vector<fs::path>& paths)
{
    std::vector<std::string> names;
    for (const auto& path : paths)
    {
        names.push_back(path.string());
    }
    return names;
}
}  // namespace

CFileTransferThreadServer::CFileTransferThreadServer(
    const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options)
    : CFileTransferThread(options),
      m_PartnerName(options ? options->GetParticipantDisplayName() : std::wstring()),
      m_UploadFileTime(std::time(nullptr)),
      m_StatusHandler(ServerHandlerOf(options))
{
    const auto connectParam = options ? options->GetConnectParam().lock() : nullptr;
    if (connectParam)
    {
        switch (connectParam->accessControl.GetFileTransfer())
        {
            case 0:
                m_AccessMode = kAccessModeAllowed;
                break;
            case 1:
                m_AccessMode = kAccessModeAsk;
                break;
            default:
                m_TransferAllowed = false;
                break;
        }
    }
}

CFileTransferThreadServer::~CFileTransferThreadServer()
{
    if (m_Thread)
    {
        m_Released = true;
        m_Thread->Stop();
        m_DownloadGate.Set(4, true);
        m_QueueCondition.notify_all();
        m_Thread->Join();
    }
    m_FileDeleteThread.reset();
    m_FileSumThread.reset();
    m_DownloadGate.Set(4, true);
    m_FileDownloadThread.reset();
}

void CFileTransferThreadServer::StartThread()
{
    std::lock_guard<std::mutex> lock(m_StartMutex);
    m_Thread = std::make_shared<klhelper::CThread>([this] { threadRun(); });
    m_Thread->Start();
}

void CFileTransferThreadServer::SetEndsWithSession(bool endsWithSession)
{
    m_EndsWithSession = endsWithSession;
}

void CFileTransferThreadServer::SetShowPartnerName(bool show)
{
    std::lock_guard<std::mutex> lock(m_ShowPartnerNameMutex);
    m_ShowPartnerName = show;
}

bool CFileTransferThreadServer::SendCommand(klhelper::BCommand& command)
{
    // Several threads send (the loop and the walks): the counter is taken
    // and advanced in one step.
    std::uint32_t sequence = m_CommandCounter.load();
    std::uint32_t next;
    do
    {
        if (sequence >= kSequenceWrap)
        {
            sequence = 0;
        }
        next = sequence + 1;
    } while (!m_CommandCounter.compare_exchange_weak(sequence, next));
    command.AddParamUInt(kParamSequence, sequence);
    const auto socket = m_Options ? m_Options->GetPseudoSocket() : nullptr;
    return socket && socket->Send(command, kControlFlags, kDestinationMask, nullptr, 0);
}

void CFileTransferThreadServer::SendSessionStartFailedReply(
    const std::shared_ptr<klshared::CPseudoSocket>& socket)
{
    if (!socket)
    {
        klhelper::Log(L"CFileTransferThreadServer::SendSessionStartFailedReply: Socket is null.",
                      klhelper::LogLevelError);
        return;
    }
    klhelper::BCommand reply(KLCmdFT_ReplyError, 4, nullptr);
    reply.AddParamUInt(klhelper::BCommand::kParamRouting, kRefusalRouting);
    reply.AddParamUInt(kParamErrorKind, kErrorDenied);
    reply.AddParamUInt(kParamCode, kDeniedSession);
    reply.AddParamUInt(kParamProtocol, kProtocolValue);
    socket->Send(reply, kControlFlags, kDestinationMask, nullptr, 0);
}

std::shared_ptr<IClassicalFileTransferStatusHandlerServer>
CFileTransferThreadServer::GetStatusHandler() const
{
    return m_StatusHandler.lock();
}

void CFileTransferThreadServer::ReportMessage(const std::wstring& text, MessageType type)
{
    const auto handler = GetStatusHandler();
    if (!handler)
    {
        return;
    }
    std::wstring line = L"- " + text;
    {
        std::lock_guard<std::mutex> lock(m_ShowPartnerNameMutex);
        if (m_ShowPartnerName)
        {
            line += L" [" + m_PartnerName + L"]";
        }
    }
    handler->AddMessage(line, type);
}

void CFileTransferThreadServer::ReportFormattedMessage(const wchar_t* formatId,
                                                       const std::wstring& first,
                                                       const std::wstring& second)
{
    // A format with one placeholder ignores the second argument.
    ReportMessage((klhelper::LogFormat(TranslateStringID(formatId)) % first % second).Str(),
                  MessageTypeNormal);
}

void CFileTransferThreadServer::SetStateNormal()
{
    ReplaceExpected({KLCmdFT_RequestGetDir, KLCmdFT_Abort, KLCmdFT_ReplyError, KLCmdFT_EndSession,
                     KLCmdFT_RequestDownload, KLCmdFT_RequestUpload, KLCmdFT_NewFolder,
                     KLCmdFT_Rename, KLCmdFT_RequestDelete});
}

bool CFileTransferThreadServer::SendError(std::uint32_t kind, int systemError)
{
    const auto command = CreateCommand(KLCmdFT_ReplyError);
    command->AddParamUInt(kParamErrorKind, kind);
    command->AddParamUInt(kParamSystemError, static_cast<std::uint32_t>(systemError));
    const bool sent = SendCommand(*command);
    if (!sent)
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyError.",
                      klhelper::LogLevelError);
    }
    return sent;
}

bool CFileTransferThreadServer::SendErrorWithPath(std::uint32_t kind, int systemError,
                                                  const std::wstring& path,
                                                  std::uint8_t pathParameter)
{
    const auto command = CreateCommand(KLCmdFT_ReplyError);
    command->AddParamUInt(kParamErrorKind, kind);
    command->AddParamUInt(kParamSystemError, static_cast<std::uint32_t>(systemError));
    command->AddParam(pathParameter, path);
    const bool sent = SendCommand(*command);
    if (!sent)
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyError.",
                      klhelper::LogLevelError);
    }
    return sent;
}

void CFileTransferThreadServer::SendDenied(std::uint32_t operation)
{
    const auto command = CreateCommand(KLCmdFT_ReplyError);
    command->AddParamUInt(kParamErrorKind, kErrorDenied);
    command->AddParamUInt(kParamCode, operation);
    if (!SendCommand(*command))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyError.",
                      klhelper::LogLevelError);
    }
}

bool CFileTransferThreadServer::AskUser(const Confirmation& confirmation)
{
    if (!m_TransferAllowed)
    {
        return false;
    }
    int answer = m_AccessMode;
    if (m_AccessMode == kAccessModeAsk)
    {
        const auto handler = GetStatusHandler();
        // Without anyone to ask the operation is denied.
        answer = handler ? confirmation(*handler) : 4;
    }
    if (answer == IClassicalFileTransferStatusHandlerServer::kAllowedForSession)
    {
        m_AccessMode = kAccessModeAllowed;
        return true;
    }
    return answer == IClassicalFileTransferStatusHandlerServer::kAllowedOnce;
}

void CFileTransferThreadServer::threadRun()
{
    {
        std::lock_guard<std::mutex> lock(m_StartMutex);
    }
    struct EndMark
    {
        CFileTransferThreadServer& thread;
        ~EndMark() { thread.MarkThreadEnded(); }
    } endMark{*this};

    klhelper::LogThreadName(L"FileTransferServer");
    klhelper::Log(L"CFileTransferThreadServer started. ", klhelper::LogLevelInfo);
    ReportMessage(TranslateStringID(L"IDS_FT_SRV_MSG_SERVER_START"), MessageTypeNormal);

    RegisterFileStream();
    InsertExpected({KLCmdFT_RequestSession});

    while (!IsStopRequested())
    {
        const auto command = WaitForCommand(kCommandSlice);
        if (!command)
        {
            continue;
        }
        const std::uint8_t type = command->GetCommandType();
        if (!IsCommandExpected(type))
        {
            klhelper::Log(klhelper::LogFormat(L"...Received command is NOT valid. Ingoring. States "
                                              L"are %1%") %
                              GetStatesString(true),
                          klhelper::LogLevelInfo);
            continue;
        }
        if (ProcessDownloadFileTransferCommands(*command) ||
            ProcessUploadFileTransferCommands(*command))
        {
            continue;
        }
        DispatchCommand(*command);
    }

    klhelper::Log(L"Ending CFileTransferThreadServer... ", klhelper::LogLevelInfo);
    m_FileDeleteThread.reset();
    m_FileSumThread.reset();
    ReleaseDownloadWalk();
    // Only a release marks the end as the session's: a partner's 255 or a
    // refused stream registration also end the thread.
    EndSession(kEndByServer, m_Released && m_EndsWithSession);
    ReportMessage(TranslateStringID(L"IDS_FT_SRV_MSG_SERVER_END"), MessageTypeNormal);
    klhelper::Log(L"The CFileTransferThreadServer has ended. ", klhelper::LogLevelInfo);
}

void CFileTransferThreadServer::RegisterFileStream()
{
    if (const auto connectParam = m_Options ? m_Options->GetConnectParam().lock() : nullptr)
    {
        const auto participantManager = connectParam->GetParticipantManager();
        if (!participantManager ||
            !RegisterStream(participantManager, m_Options->GetParticipantIdentifier()))
        {
            klhelper::Log(
                L"CFileTransferThreadServer::threadRun: Filestream couldn't be "
                L"registered, terminate filetransfer",
                klhelper::LogLevelError);
            m_Thread->Stop();
        }
    }
}

void CFileTransferThreadServer::DispatchCommand(const klhelper::BCommand& command)
{
    const std::uint8_t type = command.GetCommandType();
    switch (type)
    {
        case KLCmdFT_RequestSession:
            ReplySession(command);
            break;
        case KLCmdFT_RequestGetDir:
            ReplyGetDir(command);
            break;
        case KLCmdFT_RequestDownload:
            StartDownload(command);
            break;
        case KLCmdFT_RequestUpload:
            AcceptUpload(command);
            break;
        case KLCmdFT_NewFolder:
            ReplyNewFolder(command);
            break;
        case KLCmdFT_Rename:
            ReplyRename(command);
            break;
        case KLCmdFT_RequestDelete:
            ReplyDelete(command);
            break;
        case KLCmdFT_ReplyError:
            klhelper::Log(
                L"CFileTransferThreadServer received KLCmdFT_ReplyError. But it was "
                L"ignored.",
                klhelper::LogLevelWarning);
            break;
        case KLCmdFT_Abort:
            m_FileSumThread.reset();
            m_FileDeleteThread.reset();
            SetStateNormal();
            break;
        case KLCmdFT_EndSession:
            stateRequestEndSession();
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadServer received an "
                                              L"unexpected command (%1%). Ignored. States "
                                              L"are %2%") %
                              static_cast<int>(type) % GetStatesString(true),
                          klhelper::LogLevelInfo);
            break;
    }
}

void CFileTransferThreadServer::ReplySession(const klhelper::BCommand& command)
{
    if (command.GetParamUInt(kParamProtocol).second != kProtocolValue)
    {
        SendError(kErrorProtocolValue, errno);
        return;
    }
    bool granted = false;
    const auto connectParam = m_Options ? m_Options->GetConnectParam().lock() : nullptr;
    if (connectParam)
    {
        switch (connectParam->accessControl.GetFileTransfer())
        {
            case 0:
                m_AccessMode = kAccessModeAllowed;
                granted = true;
                break;
            case 1:
                granted = m_Options->IsAccessGranted();
                break;
            default:
                break;
        }
    }
    bool sent = false;
    const wchar_t* reportId = nullptr;
    MessageType reportType = MessageTypeNormal;
    if (granted)
    {
        const auto reply = CreateCommand(KLCmdFT_RequestSession);
        reply->AddParam(kParamAllowedOperations, std::wstring(kAllowedOperations));
        sent = SendCommand(*reply);
        SetStateNormal();
        reportId = L"IDS_FT_SRV_MSG_ALLOWED";
    }
    else
    {
        ReplaceExpected({KLCmdFT_EndSession});
        const auto reply = CreateCommand(KLCmdFT_ReplyError);
        reply->AddParamUInt(kParamErrorKind, kErrorDenied);
        reply->AddParamUInt(kParamCode, kDeniedSession);
        sent = SendCommand(*reply);
        reportId = L"IDS_FT_SRV_MSG_DENIED";
        reportType = MessageTypeError;
    }
    const std::wstring name = m_Options ? m_Options->GetParticipantDisplayName() : std::wstring();
    ReportMessage((klhelper::LogFormat(TranslateStringID(reportId)) % name).Str(), reportType);
    if (!sent)
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_Reply_Session.",
                      klhelper::LogLevelError);
    }
}

bool CFileTransferThreadServer::OnTransfer_GetDir(std::string& folder,
                                                  std::vector<std::uint8_t>& records, int& kind)
{
    std::vector<klhelper::WIN32_FIND_DATA> entries;
    if (folder.empty())
    {
        entries = klhelper::CFileManager::GetDriveList(true);
    }
    else
    {
        fs::path path(folder);
        if (!path.has_root_name() && !path.has_root_directory())
        {
            path = fs::path(m_CurrentFolder) / path;
        }
        std::error_code error;
        if (!fs::is_directory(path, error))
        {
            kind = kErrorListing;
            errno = error ? error.value() : ENOTDIR;
            return false;
        }
        folder = path.string();
        m_CurrentFolder = folder;
        fs::directory_iterator entry(path, error);
        for (; !error && entry != fs::directory_iterator(); entry.increment(error))
        {
            entries.push_back(klhelper::CFileManager::Get_WIN32_FIND_DATA(entry->path().string()));
        }
        if (error)
        {
            klhelper::Log(klhelper::LogFormat(L"OnTransfer_GetDir %1%") % error.value(),
                          klhelper::LogLevelError);
            kind = kErrorListing;
            errno = error.value();
            return false;
        }
    }
    records.resize(entries.size() * kFindRecordSize);
    if (!entries.empty())
    {
        std::memcpy(records.data(), entries.data(), records.size());
    }
    return true;
}

void CFileTransferThreadServer::ReplyGetDir(const klhelper::BCommand& command)
{
    SetStateNormal();
    std::string folder = klhelper::WStringToUtf8(command.GetParamString(kParamFolder).second);
    const bool roots = folder.empty();
    std::vector<std::uint8_t> records;
    int kind = 0;
    if (OnTransfer_GetDir(folder, records, kind))
    {
        const auto reply = CreateCommand(KLCmdFT_RequestGetDir);
        reply->AddParam(kParamFolder, Wide(folder));
        if (!records.empty())
        {
            reply->AddParam(kParamListing, records.data(),
                            static_cast<std::int32_t>(records.size()));
        }
        reply->AddParamUInt(kParamCount,
                            static_cast<std::uint32_t>(records.size() / kFindRecordSize));
        if (SendCommand(*reply))
        {
            std::wstring shown = roots ? TranslateStringID(L"IDS_FT_STRING_ROOTS") : Wide(folder);
            if (!roots)
            {
                klclientbase::WrapLeftToRightEmbedding(shown);
            }
            ReportFormattedMessage(L"IDS_FT_SRV_MSG_FOLDER_CHANGED", shown, std::wstring());
        }
        else
        {
            SetStateNormal();
            klhelper::Log(L"SendCommand failed while sending KLCmdFT_Reply_GetDir.",
                          klhelper::LogLevelError);
        }
        return;
    }
    const int systemError = errno;
    const std::wstring shown = roots ? TranslateStringID(L"IDS_FT_STRING_ROOTS") : Wide(folder);
    if (const auto handler = GetStatusHandler())
    {
        const wchar_t* formatId = kind == kErrorEmptyNewFolder
                                      ? L"IDS_FT_SRV_MSG_ERROR_GET_FOLDER_DENIED"
                                      : L"IDS_FT_SRV_MSG_ERROR_GET_FOLDER";
        handler->AddMessage(
            (klhelper::LogFormat(TranslateStringID(formatId)) % shown % std::wstring()).Str(),
            MessageTypeNormal);
    }
    if (!SendError(static_cast<std::uint32_t>(kind), systemError))
    {
        klhelper::Log(L"SendError failed while sending KLFTError_NoError.",
                      klhelper::LogLevelError);
    }
}

void CFileTransferThreadServer::ReplyNewFolder(const klhelper::BCommand& command)
{
    if (IsCommandExpected(kMarkerNewFolder))
    {
        return;
    }
    SetStateNormal();
    InsertExpected({kMarkerNewFolder});
    const std::wstring path = command.GetParamString(kParamTarget).second;
    if (path.empty())
    {
        RemoveExpected({kMarkerNewFolder});
        SendErrorWithPath(kErrorEmptyNewFolder, 5, path);
        return;
    }
    if (klplatform::HasControlCharacter(path))
    {
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadServer: the new folder %1% holds a "
                                          L"control character; not made") %
                          klplatform::EscapeControlCharacters(path),
                      klhelper::LogLevelError);
        RemoveExpected({kMarkerNewFolder});
        SendErrorWithPath(kErrorFolderNotCreated, EINVAL, path);
        return;
    }
    if (!AskUser([&](IClassicalFileTransferStatusHandlerServer& handler)
                 { return handler.ConfirmNewFolder(path); }))
    {
        RemoveExpected({kMarkerNewFolder});
        SendDenied(kDeniedNewFolder);
        return;
    }
    const std::string utf8 = klhelper::WStringToUtf8(path);
    std::error_code error;
    bool created = false;
    if (fs::is_directory(utf8, error))
    {
        errno = EEXIST;
    }
    else
    {
        created = fs::create_directories(utf8, error) && !error;
        if (!created)
        {
            errno = error ? error.value() : EEXIST;
        }
    }
    const int systemError = errno;
    if (created)
    {
        ReportFormattedMessage(L"IDS_FT_SRV_MSG_FOLDER_CREATED", path, std::wstring());
    }
    RemoveExpected({kMarkerNewFolder});
    if (created)
    {
        const auto reply = CreateCommand(KLCmdFT_NewFolder);
        reply->AddParam(kParamTarget, path);
        SendCommand(*reply);
    }
    else
    {
        SendErrorWithPath(kErrorFolderNotCreated, systemError, path);
    }
}

void CFileTransferThreadServer::ReplyRename(const klhelper::BCommand& command)
{
    if (IsCommandExpected(kMarkerRename))
    {
        return;
    }
    SetStateNormal();
    InsertExpected({kMarkerRename});
    const std::wstring folder = command.GetParamString(kParamFolder).second;
    const std::wstring oldName = command.GetParamString(kParamOldName).second;
    const std::wstring newName = command.GetParamString(kParamNewName).second;
    const fs::path folderPath(klhelper::WStringToUtf8(folder));
    const fs::path oldPath = folderPath / klhelper::WStringToUtf8(oldName);
    const fs::path newPath = folderPath / klhelper::WStringToUtf8(newName);
    const std::wstring oldText = Wide(oldPath.string());
    const std::wstring newText = Wide(newPath.string());
    if (oldName.empty())
    {
        RemoveExpected({kMarkerRename});
        SendErrorWithPath(kErrorEmptyName, 5, oldText);
        return;
    }
    if (klplatform::HasControlCharacter(newText))
    {
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadServer: the new name %1% holds a "
                                          L"control character; not renamed") %
                          klplatform::EscapeControlCharacters(newText),
                      klhelper::LogLevelError);
        RemoveExpected({kMarkerRename});
        SendErrorWithPath(kErrorFile, EINVAL, oldText);
        return;
    }
    if (!AskUser([&](IClassicalFileTransferStatusHandlerServer& handler)
                 { return handler.ConfirmRename(oldText, newText); }))
    {
        RemoveExpected({kMarkerRename});
        SendDenied(kDeniedRename);
        return;
    }
    std::error_code error;
    fs::rename(oldPath, newPath, error);
    if (error)
    {
        RemoveExpected({kMarkerRename});
        SendErrorWithPath(kErrorFile, error.value(), oldText);
        return;
    }
    ReportFormattedMessage(L"IDS_FT_SRV_MSG_OBJECT_RENAMED", oldText, newText);
    RemoveExpected({kMarkerRename});
    const auto reply = CreateCommand(KLCmdFT_Rename);
    reply->AddParam(kParamFolder, folder);
    reply->AddParam(kParamOldName, oldText);
    reply->AddParam(kParamNewName, newText);
    const std::uint8_t isFolder = fs::is_directory(newPath, error) ? 1 : 0;
    reply->AddParam(kParamIsFolder, &isFolder, 1);
    SendCommand(*reply);
}

std::vector<std::filesystem::path> CFileTransferThreadServer::ListedPathsOrRefuse(
    const klhelper::BCommand& command)
{
    auto names = GetParamPathList(command.GetParamString(kParamPathList).second);
    if (names.empty())
    {
        SetStateNormal();
        SendError(KLFTError_NoFiles, errno);
        klhelper::Log(L"There are no files to be sent. Report KLFTError_NoFiles.",
                      klhelper::LogLevelError);
    }
    return names;
}

void CFileTransferThreadServer::ReplyDelete(const klhelper::BCommand& command)
{
    if (IsCommandExpected(kMarkerDelete))
    {
        return;
    }
    SetStateNormal();
    InsertExpected({kMarkerDelete});
    const auto names = ListedPathsOrRefuse(command);
    if (names.empty())
    {
        return;
    }
    const std::wstring folder = command.GetParamString(kParamFolder).second;
    if (folder.empty())
    {
        RemoveExpected({kMarkerDelete});
        SendErrorWithPath(kErrorEmptyName, 5, folder);
        return;
    }
    const std::vector<std::string> utf8Names = Utf8Names(names);
    if (!AskUser([&](IClassicalFileTransferStatusHandlerServer& handler)
                 { return handler.ConfirmDelete(utf8Names, folder); }))
    {
        RemoveExpected({kMarkerDelete});
        SendDenied(kDeniedDelete);
        return;
    }
    m_FileDeleteThread.reset();
    auto walk = std::make_shared<CRecursiveFindFile>(L"CS::m_FileDeleteThread");
    walk->FindStart.connect(
        [this](CRecursiveFindFile&) {
            SendDeleteStatus(kDeleteBegan, L"OnFindFile_DeleteThread", [](klhelper::BCommand&) {});
        });
    walk->FileFound.connect([this](CRecursiveFindFile&, const std::string& path, std::uint64_t,
                                   bool&) { OnDeleteEntry(path, false); });
    walk->DirectoryFound.connect([this](CRecursiveFindFile&, const std::string& path, bool&)
                                 { OnDeleteEntry(path, true); });
    walk->FindEnd.connect(
        [this](CRecursiveFindFile&, int result)
        {
            SendDeleteStatus(
                kDeleteEnded, L"OnFindEnd_DeleteThread",
                [result](klhelper::BCommand& c)
                { c.AddParamUInt(kParamSystemError, static_cast<std::uint32_t>(result)); });
        });
    walk->FindError.connect(
        [this](CRecursiveFindFile&, int& error)
        {
            const int value = error;
            SendDeleteStatus(
                kDeleteWalkError, L"OnFindEnd_DeleteThread",
                [value](klhelper::BCommand& c)
                { c.AddParamUInt(kParamSystemError, static_cast<std::uint32_t>(value)); });
        });
    m_FileDeleteThread = walk;
    walk->Start(
        klhelper::WStringToUtf8(folder), utf8Names,
        CRecursiveFindFile::kFolderAfterContent | CRecursiveFindFile::kNoFolderBeforeContent);
}

void CFileTransferThreadServer::SendDeleteStatus(
    std::uint32_t status, const wchar_t* failureLog,
    const std::function<void(klhelper::BCommand&)>& fill)
{
    const auto reply = CreateCommand(KLCmdFT_RequestDelete);
    reply->AddParamUInt(kParamCode, status);
    fill(*reply);
    if (!SendCommand(*reply))
    {
        klhelper::Log(std::wstring(L"Could not send KLCmdFT_ReplyDeleteStatus. ") + failureLog,
                      klhelper::LogLevelError);
    }
}

void CFileTransferThreadServer::OnDeleteEntry(const std::string& path, bool folder)
{
    // The pause bounds the rate of removals and of statuses to the partner.
    std::this_thread::sleep_for(kDeletePause);
    std::error_code error;
    fs::remove(path, error);
    const std::wstring wide = Wide(path);
    if (!error)
    {
        ReportFormattedMessage(
            folder ? L"IDS_FT_SRV_MSG_FOLDER_DELETED" : L"IDS_FT_SRV_MSG_FILE_DELETED", wide,
            std::wstring());
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(folder ? L"Could not remove directory: %1%"
                                                 : L"Could not remove file: %1%") %
                          klplatform::EscapeControlCharacters(wide),
                      klhelper::LogLevelInfo);
        ReportFormattedMessage(L"IDS_FT_ERROR_REMOVE_FOLDER", wide, std::wstring());
    }
    const std::uint32_t value = static_cast<std::uint32_t>(error.value());
    SendDeleteStatus(folder ? kDeleteFolderRemoved : kDeleteFileRemoved,
                     folder ? L"OnDirectoryFound_DeleteThread" : L"OnFindFile_DeleteThread",
                     [&](klhelper::BCommand& c)
                     {
                         c.AddParam(kParamPath, wide);
                         c.AddParamUInt(kParamSystemError, value);
                         const std::uint8_t flag = folder ? 1 : 0;
                         c.AddParam(kParamIsFolder, &flag, 1);
                     });
}

void CFileTransferThreadServer::stateRequestEndSession()
{
    ReplaceExpected({});
    m_Thread->Stop();
}

}  // namespace kldatatransceiver
