/*
 * Runs the client's end of a classic file transfer: one worker opens the session, then takes the
 * partner's commands from the queue and lets through only those the expected set allows. Requests
 * such as Upload, Download and RequestDirectory enter through the public methods, test IsIdle, put
 * the awaited reply and the operation's marker into the set and send. The replies come back
 * through HandleCommand, which updates the set and tells the status handler. The set is thus the
 * shared state between callers and worker, and a request must hold StatesMutex() from its check to
 * its send.
 */
#include "datatransfer/filetransfer/CFileTransferThreadClient.h"

#include <cstring>

#include "app/text/ClientBaseText.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/CRecursiveFindFile.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/ClientTransferShared.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"

namespace kldatatransceiver
{
using namespace classic;

namespace
{
using clientthread::PathListOf;

constexpr std::uint32_t kClientControlFlags = 136;
constexpr std::uint32_t kClientDestinationMask = 1;
constexpr std::uint32_t kClientSequenceLast = 99999999;
// Also the longest the worker sleeps before it looks for a stop again, if the wakeup in the
// destructor is missed.
constexpr auto kClientQueueSlice = std::chrono::milliseconds(200);
constexpr std::uint32_t kMarkerUnused = 1023;
// Listings are copied byte for byte into this structure, so its size and layout are part of what
// both ends must agree on.
constexpr std::size_t kClientFindRecordSize = sizeof(klhelper::WIN32_FIND_DATA);

// Gives null both without options and when the handler is not of the client kind, so users of the
// handler have to expect null.
std::shared_ptr<IClassicalFileTransferStatusHandlerClient> ClientHandlerOf(
    const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options)
{
    return options ? std::dynamic_pointer_cast<IClassicalFileTransferStatusHandlerClient>(
                         options->GetClassicalStatusHandler())
                   : nullptr;
}
}  // namespace

CFileTransferThreadClient::CFileTransferThreadClient(
    const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options)
    : CFileTransferThread(options),
      m_StatusHandler(ClientHandlerOf(options)),
      m_ReceivedFileTime(std::time(nullptr))
{
}

// The worker uses members of this class and calls its overrides, so it must be joined here, before
// any of them is destroyed. The order matters: the stop request comes first, then the wakeups for
// the two places where the worker may sleep, then the join.
CFileTransferThreadClient::~CFileTransferThreadClient()
{
    if (m_Thread)
    {
        m_Thread->Stop();
        m_StreamRegistered.Set(4, true);
        m_QueueCondition.notify_all();
        m_Thread->Join();
    }
    // Repeats what the worker does at its own end, which covers an object whose thread was never
    // started.
    StopUploadWalks();
    std::lock_guard<std::mutex> lock(m_WalksMutex);
    m_FileSumThread.reset();
    m_FileUploadThread.reset();
}

void CFileTransferThreadClient::Start()
{
    // Held until the thread is started. The body takes the same mutex first and so cannot look at
    // m_Thread before it is assigned.
    std::lock_guard<std::mutex> lock(m_StartMutex);
    m_Thread = std::make_shared<klhelper::CThread>([this] { threadRun(); });
    m_Thread->Start();
}

// Safe to call from several threads as far as the number goes: each call takes its own through the
// atomic exchange. The number is used up even if there is no channel and the send fails.
bool CFileTransferThreadClient::SendCommand(klhelper::BCommand& command)
{
    std::uint32_t sequence = m_CommandSequence.load();
    std::uint32_t next;
    do
    {
        // After 41 comes 42, and after 99999999 comes 0.
        next = sequence >= kClientSequenceLast ? 0 : sequence + 1;
    } while (!m_CommandSequence.compare_exchange_weak(sequence, next));
    command.AddParamUInt(kParamSequence, next);
    const auto socket = m_Options ? m_Options->GetPseudoSocket() : nullptr;
    return socket && socket->Send(command, kClientControlFlags, kClientDestinationMask, nullptr, 0);
}

CFileTransferThreadClient::Handler CFileTransferThreadClient::GetStatusHandler() const
{
    // Only a weak reference is kept, so the transfer does not hold the handler alive. Callers keep
    // the returned pointer for the length of their call and skip the report when it is null.
    return m_StatusHandler.lock();
}

bool CFileTransferThreadClient::IsPartnerKindSizeOnly() const
{
    const auto connectParam = m_Options ? m_Options->GetConnectParam().lock() : nullptr;
    return connectParam && connectParam->outgoing.partnerInfoValue15 == 5;
}

void CFileTransferThreadClient::AddLogEntry(const std::wstring& text, MessageType kind,
                                            enumFTServerActionType operation)
{
    if (const auto handler = GetStatusHandler())
    {
        handler->AddLogEntry(text, kind, operation);
    }
}

// The values fill the text's placeholders in the order given, so the order at each call has to
// match the translated text.
void CFileTransferThreadClient::AddFormattedLogEntry(const wchar_t* formatId,
                                                     const std::vector<std::wstring>& values)
{
    klhelper::LogFormat format(TranslateStringID(formatId));
    // Taken by value, because the wrapping changes the string in place.
    for (auto value : values)
    {
        klclientbase::WrapLeftToRightEmbedding(value);
        format % value;
    }
    AddLogEntry(format.Str());
}

void CFileTransferThreadClient::ReportProgress()
{
    if (const auto handler = GetStatusHandler())
    {
        handler->OnProgress(m_FileNumber, m_FileName, m_FileSize, m_FileDone, m_LocalFolder,
                            m_TransferredTotal);
    }
}

void CFileTransferThreadClient::ReportTotals()
{
    if (const auto handler = GetStatusHandler())
    {
        handler->OnTotals(m_FileCount, m_ByteTotal);
    }
}

// Idle means an open session with no operation running. The set {Abort, EndSession, ReplyError}
// left by ResetToSessionState is idle, while the empty set and one with any of these markers are
// not. A listing on its way does not count as busy here, so RequestDownload and RequestUpload test
// for it themselves. The mutex is taken anew for each test, so callers hold it around the call and
// what follows.
bool CFileTransferThreadClient::IsIdle() const
{
    for (const std::uint32_t marker :
         {static_cast<std::uint32_t>(kMarkerDownload), static_cast<std::uint32_t>(kMarkerNewFolder),
          static_cast<std::uint32_t>(kMarkerRename), kMarkerUnused,
          static_cast<std::uint32_t>(kMarkerDelete), static_cast<std::uint32_t>(kMarkerUpload)})
    {
        if (IsCommandExpected(marker))
        {
            return false;
        }
    }
    // A session still awaiting its answer takes no request: the partner has
    // no session yet and refuses what comes first.
    return !IsExpectedEmpty() && !IsCommandExpected(KLCmdFT_RequestSession);
}

void CFileTransferThreadClient::threadRun()
{
    {
        // Waits for Start to finish. Without this the stop checks and m_Thread->Stop() below could
        // meet a null pointer.
        std::lock_guard<std::mutex> lock(m_StartMutex);
    }
    // Marks the end on every way out, an exception included. As the first object with a destructor
    // in the body it goes last, so IsRunning() stays true through the closing steps.
    struct EndMark
    {
        CFileTransferThreadClient& thread;
        ~EndMark() { thread.MarkThreadEnded(); }
    } endMark{*this};

    klhelper::LogThreadName(L"FileTransferClient");
    klhelper::Log(L"File transfer client started.", klhelper::LogLevelInfo);
    ReplaceExpected({});

    const auto connectParam = m_Options ? m_Options->GetConnectParam().lock() : nullptr;
    if (connectParam && connectParam->dataOverStreams)
    {
        const auto participantManager = connectParam->GetParticipantManager();
        if (participantManager &&
            !RegisterStream(participantManager, m_Options->GetParticipantIdentifier()))
        {
            klhelper::Log(
                L"CFileTransferThreadClient::threadRun: Filestream couldn't be registered, "
                L"terminate filetransfer",
                klhelper::LogLevelError);
            // The worker asks itself to stop: the command loop below is then not entered, and the
            // closing steps run as after any other stop.
            m_Thread->Stop();
        }
    }
    else
    {
        klhelper::Log(L"Legacy KL6 file transfer mode", klhelper::LogLevelInfo);
    }
    InitiateSession();

    while (!IsStopRequested())
    {
        const auto command = WaitForCommand(kClientQueueSlice);
        if (!command)
        {
            // No command means that a stop was requested, and the loop's condition ends it.
            continue;
        }
        try
        {
            HandleCommand(*command);
        }
        catch (const std::exception& error)
        {
            // An exception costs only the command that raised it. The worker goes on with the next
            // one.
            klhelper::LogException(L"CFileTransferThreadClient::threadRun", error);
        }
    }

    klhelper::Log(L"Ending Clientthread... ", klhelper::LogLevelInfo);
    // The walks are stopped and released before the file is closed and the end of the session is
    // sent, so the partner hears of the end last.
    StopUploadWalks();
    {
        std::lock_guard<std::mutex> lock(m_WalksMutex);
        m_FileSumThread.reset();
        m_FileUploadThread.reset();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
        m_File.Close();
    }
    EndSession(kEndByClient);
    AddLogEntry(TranslateStringID(L"IDS_FT_MSG_CONNECTION_CLOSED"));
    klhelper::Log(L"The Clientthread has ended. ", klhelper::LogLevelInfo);
}

// The expected set is the gate: a reply to something cancelled meanwhile is logged and dropped
// here, before any handler sees it. What passes is offered to the download, upload and new-folder
// handlers in turn, and only what none of them takes reaches the switch.
void CFileTransferThreadClient::HandleCommand(const klhelper::BCommand& command)
{
    const std::uint8_t type = command.GetCommandType();
    if (!IsCommandExpected(type))
    {
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient received an unexpected "
                                          L"command (%1%). Ignored. States are %2%") %
                          static_cast<int>(type) % GetStatesString(true),
                      klhelper::LogLevelInfo);
        return;
    }
    if (ProcessDownloadFileTransferCommands(command) ||
        ProcessUploadFileTransferCommands(command) || HandleNewFolderReply(command))
    {
        return;
    }
    switch (type)
    {
        case KLCmdFT_RequestSession:
            HandleSessionReply(command);
            break;
        case KLCmdFT_RequestGetDir:
            HandleDirectoryReply(command);
            break;
        case KLCmdFT_Rename:
            HandleRenameReply(command);
            break;
        case KLCmdFT_RequestDelete:
            HandleDeleteStatus(command);
            break;
        case KLCmdFT_ReplyError:
            HandleReplyError(command);
            break;
        case KLCmdFT_Abort:
            // An abort from the partner removes the operation's marker with the rest of the set,
            // which makes the client idle again.
            ResetToSessionState();
            break;
        case KLCmdFT_EndSession:
            stateRequestEndSession(command);
            break;
        default:
            break;
    }
}

// Opens a session only from an empty set, so a second call during a session or its opening fails.
bool CFileTransferThreadClient::InitiateSession()
{
    if (!IsExpectedEmpty())
    {
        klhelper::Log(
            L"InitiateSession failed because of an empty state set that prevents a session. "
            L"Session already opened.",
            klhelper::LogLevelError);
        return false;
    }
    const auto command = CreateCommand(KLCmdFT_RequestSession);
    command->AddParam(kParamFolder, std::wstring());
    // While RequestSession is in the set IsIdle() is false, which holds back all requests until
    // the partner has answered.
    InsertExpected({KLCmdFT_RequestSession, KLCmdFT_EndSession, KLCmdFT_ReplyError});
    if (SendCommand(*command))
    {
        if (const auto handler = GetStatusHandler())
        {
            handler->SetRemoteBusy(true);
        }
        return true;
    }
    // Empties the set again so that a later attempt passes the check at the top.
    ReplaceExpected({});
    klhelper::Log(L"SendCommand failed while sending KLCmdFT_RequestSession.",
                  klhelper::LogLevelError);
    return false;
}

// Returns to an open session without an operation. The whole set is replaced, so markers and
// awaited replies go too, and replies that still arrive for them are ignored. The set is changed
// before the handler hears of it.
void CFileTransferThreadClient::ResetToSessionState()
{
    ReplaceExpected({KLCmdFT_Abort, KLCmdFT_EndSession, KLCmdFT_ReplyError});
    if (const auto handler = GetStatusHandler())
    {
        handler->SetRemoteBusy(false);
    }
}

void CFileTransferThreadClient::HandleSessionReply(const klhelper::BCommand& command)
{
    // Has to come first: RequestSession is still in the set and would make RequestDirectory below
    // refuse.
    ResetToSessionState();
    {
        std::lock_guard<std::recursive_mutex> lock(StatesMutex());
        m_ListingsAwaited = 0;
    }
    m_PartnerValue = command.GetParamUInt(kParamPartnerValue).second;
    RequestDirectory(std::string());
    AddLogEntry(TranslateStringID(L"IDS_FT_MSG_CONNECTION_ESTABLISHED"));
    if (const auto handler = GetStatusHandler())
    {
        handler->SetRemoteBusy(false);
    }
}

// Allowed while an earlier listing is still awaited, in which case IsEarlierListingReply sorts out
// the answers. The mutex stays held until the counter is raised, so an answer handled on the
// worker cannot be compared with the old values.
bool CFileTransferThreadClient::RequestDirectory(const std::string& folder)
{
    std::unique_lock<std::recursive_mutex> lock(StatesMutex());
    if (!IsIdle())
    {
        return false;
    }
    std::string requested = folder;
    // Adds a separator only where none ends the name: "docs" becomes "docs/", while "docs/" and
    // "docs\" stay. The empty name stays empty, as it asks for the root.
    if (!requested.empty() && requested != "/" && requested != "\\" && requested.back() != '/' &&
        requested.back() != '\\')
    {
        requested += "/";
    }
    InsertExpected({KLCmdFT_RequestGetDir});
    const auto command = CreateCommand(KLCmdFT_RequestGetDir);
    command->AddParam(kParamFolder, klhelper::Utf8ToWString(requested));
    if (const auto handler = GetStatusHandler())
    {
        handler->SetRemoteBusy(true);
    }
    if (!SendCommand(*command))
    {
        return false;
    }
    // Recorded only once the request is out. A failed send must not leave an answer counted that
    // will never come.
    m_LastListingAsked = requested;
    ++m_ListingsAwaited;
    return true;
}

// Tells whether an answer belongs to a listing that a newer request has replaced. After "a/" and
// then "b/" two are awaited: the answer for "a/" is dropped and leaves one, and the next answer is
// taken whatever folder it names. If "b/" comes first it is taken and the counter falls to 0.
// Without a folder, as for errors, an answer is held to be the earlier one as long as more than
// one is awaited.
bool CFileTransferThreadClient::IsEarlierListingReply(const std::optional<std::string>& folder)
{
    std::lock_guard<std::recursive_mutex> lock(StatesMutex());
    if (m_ListingsAwaited > 1 && (!folder || *folder != m_LastListingAsked))
    {
        --m_ListingsAwaited;
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: the answer for %1% came "
                                          L"after %2% was asked; dropped") %
                          klhelper::Utf8ToWString(folder.value_or("an earlier folder")) %
                          klhelper::Utf8ToWString(m_LastListingAsked),
                      klhelper::LogLevelInfo);
        return true;
    }
    m_ListingsAwaited = 0;
    return false;
}

void CFileTransferThreadClient::HandleDirectoryReply(const klhelper::BCommand& command)
{
    // Checked before the reset below, which would remove the delete marker and so end a deletion
    // that is still running.
    if (IsCommandExpected(kMarkerDelete))
    {
        return;
    }
    const std::string folder = klhelper::WStringToUtf8(command.GetParamString(kParamFolder).second);
    // Also before the reset: otherwise RequestGetDir would leave the set and HandleCommand would
    // drop the newer listing as unexpected.
    if (IsEarlierListingReply(folder))
    {
        return;
    }
    ResetToSessionState();
    // The reset has already happened, so an answer with another protocol value frees the client
    // but delivers no content.
    if (command.GetParamUInt(kParamProtocol).second != kProtocolValue)
    {
        return;
    }
    const std::uint32_t count = command.GetParamUInt(kParamCount).second;
    klhelper::ByteArrayTuple data;
    klhelper::ByteArrayTuple drives;
    if (count >= 1)
    {
        data = command.GetParam(kParamListing);
        drives = command.GetParam(kParamPath);
    }
    // Counted from the bytes received. The copy below uses this number and not the partner's
    // count, so it stays within the data even if the two disagree. With bytes for 3 records and a
    // count of 4 nothing is copied.
    const std::size_t number = data.Length() / kClientFindRecordSize;
    IClassicalFileTransferStatusHandlerClient::FindRecords records;
    IClassicalFileTransferStatusHandlerClient::DriveTypes driveTypes;
    const auto handler = GetStatusHandler();
    if (data.Length() != 0 && number == count)
    {
        records = std::make_shared<std::vector<klhelper::WIN32_FIND_DATA>>(number);
        std::memcpy(records->data(), data.Data(), number * kClientFindRecordSize);
        // One type per record, in the records' order. If the length does not fit, the types stay
        // null and the listing is delivered without them.
        if (drives.Length() == number * sizeof(eDriveType))
        {
            driveTypes = std::make_shared<std::vector<eDriveType>>(number);
            std::memcpy(driveTypes->data(), drives.Data(), drives.Length());
        }
    }
    else if (!folder.empty())
    {
        if (data.Length() != 0)
        {
            klhelper::Log(klhelper::LogFormat(L"Received new dir content, but information is "
                                              L"invalid. Calculated items count: %1% ; Received "
                                              L"items count: %2%; Data size: %3%") %
                              number % count % data.Length(),
                          klhelper::LogLevelError);
        }
        else
        {
            klhelper::Log(L"Received new dir content. Directory is empty.", klhelper::LogLevelInfo);
        }
    }
    else
    {
        if (data.Length() != 0)
        {
            klhelper::Log(klhelper::LogFormat(L"Received root dir information, but information "
                                              L"is invalid. Calculated items count: %1% ; "
                                              L"Received items count: %2%; Data size: %3%") %
                              number % count % data.Length(),
                          klhelper::LogLevelError);
        }
        else
        {
            klhelper::Log(
                L"Received empty root dir information. Probably no user is logged in on the "
                L"remote machine.",
                klhelper::LogLevelError);
        }
        if (handler)
        {
            handler->OnRootEmpty();
        }
    }
    // Called for empty and invalid listings too, with null records, and after OnRootEmpty in the
    // root's case.
    if (handler)
    {
        handler->OnDirectoryContent(records, static_cast<int>(number), folder, driveTypes);
    }
}

// Source is the local side here; Download fills the same fields with the sides exchanged.
bool CFileTransferThreadClient::Upload(const std::string& localFolder,
                                       const std::string& remoteFolder,
                                       const std::vector<std::string>& names)
{
    {
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        m_SourceFolder = localFolder;
        m_TargetFolder = remoteFolder;
        m_Selection = names;
    }
    // The selection mutex must be free by now: RequestUpload takes it again, which would block
    // this thread forever, and it does so after the states mutex, an order that must not be
    // reversed.
    return RequestUpload();
}

bool CFileTransferThreadClient::Download(const std::string& remoteFolder,
                                         const std::string& localFolder,
                                         const std::vector<std::string>& names)
{
    {
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        m_SourceFolder = remoteFolder;
        m_TargetFolder = localFolder;
        m_Selection = names;
    }
    return RequestDownload();
}

bool CFileTransferThreadClient::Cancel()
{
    return CancelOperation();
}

// False when no upload, download or deletion is running, since StopTransfer then sends nothing.
bool CFileTransferThreadClient::Abort()
{
    return StopTransfer(kWholeTransfer, true);
}

bool CFileTransferThreadClient::RequestDownload()
{
    std::unique_lock<std::recursive_mutex> lock(StatesMutex());
    // An awaited listing blocks the download, because its answer resets the set and would wipe out
    // the markers inserted below.
    if (!IsIdle() || IsCommandExpected(KLCmdFT_RequestGetDir))
    {
        return false;
    }
    InsertExpected({KLCmdFT_ReplyBeginFileTransfer, kMarkerDownload});
    const auto command = CreateCommand(KLCmdFT_RequestDownload);
    {
        // Taken inside the states mutex. Download has released it before calling, so the two are
        // not nested the other way round.
        std::lock_guard<std::mutex> selection(m_SelectionMutex);
        command->AddParam(kParamFolder, klhelper::Utf8ToWString(m_SourceFolder));
        command->AddParam(kParamPathList, PathListOf(m_Selection));
    }
    return SendCommand(*command);
}

bool CFileTransferThreadClient::RequestUpload()
{
    std::unique_lock<std::recursive_mutex> lock(StatesMutex());
    if (!IsIdle() || IsCommandExpected(KLCmdFT_RequestGetDir))
    {
        return false;
    }
    // The partner answers an upload request with a download request of its own, so that is the
    // command awaited here.
    InsertExpected({KLCmdFT_RequestDownload, kMarkerUpload});
    const auto command = CreateCommand(KLCmdFT_RequestUpload);
    {
        std::lock_guard<std::mutex> selection(m_SelectionMutex);
        // The names are looked up in the source folder for their kind.
        std::vector<classic::PathListEntry> entries;
        for (const auto& name : m_Selection)
        {
            std::error_code error;
            // With the error code this does not throw. A name that is missing or cannot be read is
            // sent as a file.
            const bool folder =
                std::filesystem::is_directory(std::filesystem::path(m_SourceFolder) / name, error);
            entries.push_back({klhelper::Utf8ToWString(name), folder});
        }
        command->AddParam(kParamPathList, classic::EncodePathList(entries));
        command->AddParam(kParamTarget, klhelper::Utf8ToWString(m_TargetFolder));
    }
    if (const auto handler = GetStatusHandler())
    {
        handler->SetRemoteBusy(true);
    }
    return SendCommand(*command);
}

// Ends whatever was awaited and turns the partner's error into a log entry. The operation's number
// is passed on only for a refusal and is 0 for other kinds.
void CFileTransferThreadClient::HandleReplyError(const klhelper::BCommand& command)
{
    // An earlier listing's failure leaves the newer listing awaited (its
    // folder is not named in the error).
    if (command.GetParamUInt(kParamErrorKind).second == kErrorListing &&
        IsEarlierListingReply(std::nullopt))
    {
        return;
    }
    ResetToSessionState();
    std::wstring text;
    enumFTServerActionType operation = 0;
    switch (command.GetParamUInt(kParamErrorKind).second)
    {
        case kErrorDenied:
        {
            operation = command.GetParamUInt(kParamCode).second;
            const wchar_t* id = L"IDS_FT_UNKNOWN_OPERATION_DENIED";
            switch (operation)
            {
                case kDeniedSession:
                    id = L"IDS_FT_FILETRANSFER_DENIED";
                    // A refused session leaves the set empty instead of in the session state set
                    // above. Requests then fail in IsIdle(), while InitiateSession could be called
                    // again.
                    ReplaceExpected({});
                    break;
                case kDeniedDownload:
                    id = L"IDS_FT_DOWNLOAD_DENIED";
                    break;
                case kDeniedUpload:
                    id = L"IDS_FT_UPLOAD_DENIED";
                    break;
                case kDeniedDelete:
                    id = L"IDS_FT_DELETE_DENIED";
                    break;
                case kDeniedRename:
                    id = L"IDS_FT_RENAME_DENIED";
                    break;
                case kDeniedNewFolder:
                    id = L"IDS_FT_NEW_FOLDER_DENIED";
                    break;
                default:
                    break;
            }
            text = TranslateStringID(id);
            break;
        }
        case kErrorListing:
        case kErrorEmptyNewFolder:
            text = TranslateStringID(L"IDS_FT_MSG_FOLDER_ACCESS_DENIED");
            break;
        case kErrorEmptyName:
            text = TranslateStringID(L"IDS_FT_MSG_SERVER_ERROR");
            break;
        case kErrorFile:
            text = (klhelper::LogFormat(TranslateStringID(L"IDS_FT_MSG_SYSTEM_REPORT")) %
                    std::wstring())
                       .Str();
            break;
        default:
            text = (klhelper::LogFormat(TranslateStringID(L"IDS_FT_MSG_SERVER_ERROR_COMMAND")) %
                    std::wstring())
                       .Str();
            break;
    }
    AddLogEntry(text, MessageTypeError, operation);
}

// Only clears the state and informs the handler; the worker itself keeps running until someone
// asks it to stop. The handler is called with the states mutex held, so it may call back on this
// thread but must not wait for another thread that needs the set.
void CFileTransferThreadClient::stateRequestEndSession(const klhelper::BCommand& command)
{
    m_StreamRegistered.Set(4, true);
    std::unique_lock<std::recursive_mutex> lock(StatesMutex());
    ReplaceExpected({});
    auto reason = IClassicalFileTransferStatusHandlerClient::StopReasonOther;
    const std::uint32_t value = command.GetParamUInt(kParamCode).second;
    // Both halves have to match: the parameter is present and its value is 1. Otherwise the next
    // branch treats it as an ordinary end by the server.
    if (value == kEndByServer &&
        command.GetParamUChar(kParamSessionEnds) == std::make_pair(1u, std::uint8_t{1}))
    {
        // The file transfer ends with the whole session, whose end says so:
        // the window closes without a word of its own.
        klhelper::Log(L"CFileTransferThreadClient::stateRequestEndSession: the session ends",
                      klhelper::LogLevelInfo);
    }
    else if (value == kEndByServer)
    {
        reason = IClassicalFileTransferStatusHandlerClient::StopReasonByServer;
    }
    else if (value == 8)
    {
        reason = IClassicalFileTransferStatusHandlerClient::StopReasonByClient;
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient::stateRequestEndSession: "
                                          L"Unexpected end session reason %1%") %
                          value,
                      klhelper::LogLevelWarning);
    }
    if (const auto handler = GetStatusHandler())
    {
        handler->OnSessionEnded(reason);
    }
}

// Stops the running operation, or just its current file, and leaves the client waiting for the
// partner's confirmation. False if nothing was running or the send failed.
bool CFileTransferThreadClient::StopTransfer(bool wholeOperation, bool notifyPartner)
{
    // The file first, then the set: the order every path takes both.
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    std::unique_lock<std::recursive_mutex> lock(StatesMutex());
    // Read before the reset further down, which removes both markers. The later steps depend on
    // which one was there.
    const bool uploading = IsCommandExpected(kMarkerUpload);
    const bool downloading = IsCommandExpected(kMarkerDownload);
    if (!uploading && !downloading && !IsCommandExpected(kMarkerDelete))
    {
        return false;
    }
    if (IsCommandExpected(kMarkerDelete))
    {
        // A deletion has no local file to close. The partner is told in any case, without the
        // whole-operation flag and whatever notifyPartner says.
        RemoveExpected({kMarkerDelete});
        const auto command = CreateCommand(KLCmdFT_Abort);
        return SendCommand(*command);
    }
    if (wholeOperation)
    {
        ResetToSessionState();
    }
    InsertExpected({KLCmdFT_ReplyEndFileTransfer});
    // Puts the marker back after the reset. Stopping a whole upload leaves {Abort, EndSession,
    // ReplyError, ReplyEndFileTransfer} and the upload marker, so IsIdle() stays false and no new
    // request can mix with the replies still under way.
    InsertExpected({uploading ? static_cast<std::uint32_t>(kMarkerUpload)
                              : static_cast<std::uint32_t>(kMarkerDownload)});
    if (wholeOperation)
    {
        if (uploading)
        {
            StopUploadWalks();
            AddFormattedLogEntry(
                L"IDS_FT_LOG_UPLOAD_CANCELLED",
                {klhelper::Utf8ToWString(m_LocalFolder + m_FileName),
                 klhelper::Utf8ToWString(m_RemoteFolder + m_FileName),
                 klhelper::CFileManager::FormatFileSize(
                     m_FileSize, 0, klhelper::CFileManager::kNoDigitLimit, 1024, false),
                 klhelper::CFileManager::FormatFileSize(
                     m_FileDone, 0, klhelper::CFileManager::kNoDigitLimit, 1024, false)});
        }
        else
        {
            AddFormattedLogEntry(
                L"IDS_FT_LOG_DOWNLOAD_CANCELLED",
                {klhelper::Utf8ToWString(m_RemoteFolder + m_FileName),
                 klhelper::Utf8ToWString(m_LocalFolder + m_FileName),
                 klhelper::CFileManager::FormatFileSize(
                     m_FileDone, 0, klhelper::CFileManager::kNoDigitLimit, 1024, false),
                 klhelper::CFileManager::FormatFileSize(
                     m_FileSize, 0, klhelper::CFileManager::kNoDigitLimit, 1024, false)});
        }
    }
    else
    {
        // Only the current file is given up, so the set keeps its other values and the operation
        // can go on with the next file.
        InsertExpected({KLCmdFT_ReplyNewFile});
    }
    // Closed while the file mutex is held, and before the partner is told.
    m_File.Close();
    if (!notifyPartner)
    {
        return true;
    }
    const auto command = CreateCommand(KLCmdFT_Abort);
    const std::uint8_t whole = wholeOperation ? 1 : 0;
    // The byte tells the partner the scope: 1 for the whole operation, 0 for the current file.
    command->AddParam(kParamAbortWhole, &whole, 1);
    return SendCommand(*command);
}

// Unlike Abort this does not wait for a confirmation: the reset removes the marker that
// StopTransfer put back, and the client is idle at once. The result of StopTransfer is ignored
// because nothing may be running. The partner then gets only the cancel command, and otherwise an
// abort followed by it.
bool CFileTransferThreadClient::CancelOperation()
{
    StopTransfer(kWholeTransfer, true);
    ResetToSessionState();
    const auto command = CreateCommand(KLCmdFT_Cancel);
    return SendCommand(*command);
}

}  // namespace kldatatransceiver
