#include "datatransfer/gui/FileTransferWindowClient.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/ClientBaseText.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/gui/FiletransferController.h"
#include "datatransfer/gui/transferlog/FileTransferLogLine.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "datatransfer/transceiver/options/DataTransceiverParticipantOptions.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/dialogs/InputMessageBoxController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/endpoint/IDataTransceiverManagerGUI.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace fs = std::filesystem;
using kldatatransceiver::IClassicalFileTransferStatusHandlerClient;

namespace
{
constexpr std::uint32_t kPartnerNameLimit = 60;
constexpr std::uint32_t kFileTransferOnly = 5;
constexpr std::int32_t kSessionIdProperty = 1000;
// Message-box buttons by kind.
constexpr int kButtonCancel = 2;
constexpr int kButtonOverwrite = 5;
constexpr int kButtonSkip = 6;
constexpr int kButtonOverwriteAll = 11;
constexpr int kButtonAbort = 35;
constexpr int kButtonContinue = 37;
constexpr std::uint32_t kAttributeRoot = klhelper::WIN32_FIND_DATA::kAttributeDrive;
constexpr std::uint32_t kAttributeFolderBit = klhelper::WIN32_FIND_DATA::kAttributeFolder;

std::wstring Text(const wchar_t* id)
{
    return TranslateStringID(id);
}

std::wstring WideText(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}

std::wstring Wrapped(std::wstring text)
{
    klclientbase::WrapLeftToRightEmbedding(text);
    return text;
}

std::wstring SizeForQuestion(std::uint64_t size)
{
    return klhelper::CFileManager::FormatFileSize(size, 0, klhelper::CFileManager::kNoDigitLimit,
                                                  1024, false);
}

// The path joined as the file-system library joins it.
std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
    {
        return name;
    }
    return (fs::path(folder) / name).string();
}

std::int64_t UnixTimeOf(const klhelper::WIN32_FIND_DATA& record)
{
    const std::uint64_t fileTime = record.ftLastWriteTime.Get();
    return fileTime == 0
               ? 0
               : static_cast<std::int32_t>(klhelper::CFileManager::FileTimeToUnixTime(fileTime));
}

std::shared_ptr<klshared::UserSettings> Settings()
{
    return klshared::GetUserSettings();
}

std::vector<std::wstring> ReadStartDirectories()
{
    try
    {
        const auto settings = Settings();
        if (!settings)
        {
            return {};
        }
        const klhelper::PropertyValue value =
            settings->GetPropertyValue(klshared::UserSettingsKeys::FT_Start_Directories);
        if (value.Kind() != klhelper::PropertyKindStringVector)
        {
            return {};
        }
        return boost::get<std::vector<std::wstring>>(value);
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"FileTransferWindowClient: FT_Start_Directories", error);
        return {};
    }
}

std::wstring PartnerKey(std::uint32_t partnerID)
{
    return std::to_wstring(static_cast<std::int32_t>(partnerID));
}

// The text before an entry's first "?": an ID holds none.
std::wstring EntryKey(const std::wstring& entry, bool& hasKey)
{
    const std::size_t mark = entry.find(L'?');
    hasKey = mark != std::wstring::npos;
    return hasKey ? entry.substr(0, mark) : std::wstring();
}
}  // namespace

std::shared_ptr<CFileTransferWindowClient> FileTransferWindowClient::Create(
    const std::weak_ptr<CServerClientBaseGUI>& session)
{
    return CreateWith(session, Environment());
}

std::shared_ptr<FileTransferWindowClient> FileTransferWindowClient::CreateWith(
    const std::weak_ptr<CServerClientBaseGUI>& session, Environment environment)
{
    return std::shared_ptr<FileTransferWindowClient>(
        new FileTransferWindowClient(session, std::move(environment)));
}

FileTransferWindowClient::FileTransferWindowClient(
    const std::weak_ptr<CServerClientBaseGUI>& session, Environment environment)
    : m_session(session),
      m_environment(std::move(environment)),
      m_questions(m_environment.questions)
{
    if (!m_environment.now)
    {
        m_environment.now = [] { return std::time(nullptr); };
    }
    if (const auto owner = m_session.lock())
    {
        if (const auto connectParam = owner->GetConnectParam())
        {
            m_partnerID = connectParam->partnerID;
        }
    }
}

FileTransferWindowClient::~FileTransferWindowClient()
{
    Close();
}

std::wstring FileTransferWindowClient::PartnerName() const
{
    const auto owner = m_session.lock();
    return owner ? owner->GetPartnerName(kPartnerNameLimit) : std::wstring();
}

bool FileTransferWindowClient::InitiateSession(
    const klhelper::ParticipantIdentifier& partner,
    const std::shared_ptr<IDataTransceiverManagerGUI>& manager)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_operations || m_session.expired())
    {
        return false;
    }
    const auto transceiver =
        std::dynamic_pointer_cast<kldatatransceiver::DataTransceiverManager>(manager);
    const auto classic = transceiver ? transceiver->GetClassicalFileTransfer() : nullptr;
    if (!classic)
    {
        return false;
    }
    const auto participant = transceiver->GetOrCreateParticipantOptions(partner);
    const auto options = participant ? participant->GetClassicalFileTransferOptions() : nullptr;
    if (!options)
    {
        return false;
    }
    options->SetParticipantIdentifier(partner);
    options->SetClassicalStatusHandler(
        std::weak_ptr<kldatatransceiver::IClassicalFileTransferStatusHandlerBase>(
            std::static_pointer_cast<IClassicalFileTransferStatusHandlerClient>(
                shared_from_this())));
    m_operations = classic->StartClient(options);
    m_classic = classic;
    return m_operations != nullptr;
}

void FileTransferWindowClient::MakeWindow()
{
    const std::weak_ptr<FileTransferWindowClient> self = shared_from_this();
    FiletransferController::Asking asking;
    asking.question = [self](const FileTransferQuestion& question)
    {
        const auto logic = self.lock();
        return logic ? logic->m_questions.AskOnMainThread(question)
                     : klshared::IMessageBox::kNoAnswer;
    };
    asking.text = m_environment.folderName ? m_environment.folderName
                                           : InputMessageBoxController::AskForTextOrCancel;
    m_controller = FiletransferController::Create(
        klhelper::WStringToUtf8(
            (klhelper::LogFormat(Text(L"IDS_FT_CLIENT_TITLE")) % PartnerName()).Str()),
        std::make_shared<FileTransferClientMediator>(
            std::weak_ptr<IFileTransferClientWindowOperations>(
                std::static_pointer_cast<IFileTransferClientWindowOperations>(shared_from_this()))),
        std::move(asking));
}

void FileTransferWindowClient::ShowWindow()
{
    std::shared_ptr<FiletransferController> controller;
    bool created = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_closed)
        {
            return;
        }
        if (!m_controller)
        {
            created = true;
            MakeWindow();
        }
        controller = m_controller;
    }
    controller->ShowWindow();
    if (!created)
    {
        return;
    }
    // The listings that arrived before the window was made.
    std::vector<FileTableEntry> localRows;
    std::optional<std::string> localFolder;
    std::vector<FileTableEntry> remoteRows;
    std::optional<std::string> remoteFolder;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        localRows = m_localShown;
        localFolder = m_localShownFolder;
        remoteRows = m_remoteShown;
        remoteFolder = m_remoteShownFolder;
    }
    if (localFolder)
    {
        controller->LocalFindStart();
        for (const auto& row : localRows)
        {
            controller->FoundLocalFileItem(row);
        }
        controller->LocalFindEnd(*localFolder);
    }
    if (remoteFolder)
    {
        controller->FoundRemoteFiles(remoteRows, *remoteFolder);
    }
    const auto folders = GetStartDirectories(ReadStartDirectories(), m_partnerID);
    NavigateToRemotePath(klhelper::WStringToUtf8(folders.second));
    const std::string local = klhelper::WStringToUtf8(folders.first);
    std::error_code error;
    const fs::file_status status = fs::status(local, error);
    NavigateToLocalPath(!local.empty() && !error && fs::exists(status) ? local : std::string());
}

bool FileTransferWindowClient::HasWindow() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_controller != nullptr;
}

bool FileTransferWindowClient::IsWindowVisible() const
{
    const auto window = GetWindow();
    return window && window->IsVisible();
}

bool FileTransferWindowClient::IsTransferRunning() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_progress != nullptr;
}

std::shared_ptr<FiletransferController> FileTransferWindowClient::GetController() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_controller;
}

std::shared_ptr<klplatform::HeadlessWindow> FileTransferWindowClient::GetWindow() const
{
    const auto controller = GetController();
    return controller ? controller->GetWindow() : nullptr;
}

std::shared_ptr<CFileTransferProcessDialog> FileTransferWindowClient::GetProgressDialog() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_progress;
}

std::string FileTransferWindowClient::GetCurrentLocalDirectory() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_localFolder;
}

std::string FileTransferWindowClient::GetCurrentRemoteDirectory() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_remoteFolder;
}

void FileTransferWindowClient::Close()
{
    std::shared_ptr<FiletransferController> controller;
    std::shared_ptr<CFileTransferProcessDialog> progress;
    std::string local;
    std::string remote;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_closing)
        {
            return;
        }
        m_closing = true;
        controller = std::move(m_controller);
        local = m_localFolder;
        remote = m_remoteFolder;
        m_pendingRequest.reset();
    }
    if (controller)
    {
        controller->Close();
    }
    RememberStartDirectories(local, remote);
    std::shared_ptr<kldatatransceiver::DataTransceiverClassicalFileTransfer> classic;
    std::shared_ptr<kldatatransceiver::IClassicalFileTransferOperationHandlerClient> operations;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_closed = true;
        operations = std::move(m_operations);
        classic = m_classic.lock();
        progress = std::move(m_progress);
    }
    // The client thread is stopped and joined here, then the listing; never
    // under the lock, which its last reports take.
    if (classic)
    {
        classic->StopClient();
    }
    operations.reset();
    std::shared_ptr<CFindFileThread> search;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        search = std::move(m_search);
    }
    search.reset();
    if (progress)
    {
        progress->Close();
    }
    TellSessionWindowClosed();
}

void FileTransferWindowClient::RememberStartDirectories(const std::string& local,
                                                        const std::string& remote)
{
    const auto entries = SaveStartDirectories(ReadStartDirectories(), m_partnerID, WideText(local),
                                              WideText(remote));
    if (const auto settings = Settings())
    {
        try
        {
            settings->SetProperty(klshared::UserSettingsKeys::FT_Start_Directories,
                                  klhelper::PropertyValue(entries), false,
                                  klhelper::ChangedByLogic);
        }
        catch (const std::exception& error)
        {
            klhelper::LogException(L"FileTransferWindowClient::Close", error);
        }
    }
}

void FileTransferWindowClient::TellSessionWindowClosed()
{
    const auto owner = m_session.lock();
    const auto connectParam = owner ? owner->GetConnectParam() : nullptr;
    if (!connectParam)
    {
        return;
    }
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(kSessionIdProperty, static_cast<std::int32_t>(connectParam->sessionID));
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_FILETRANSFER_WINDOW_CLOSED,
                                                   properties);
    if (connectParam->GetConnectionMode() == kFileTransferOnly)
    {
        if (const auto socket = owner->GetPseudoSocket())
        {
            socket->Close(false);
        }
    }
}

std::pair<std::wstring, std::wstring> FileTransferWindowClient::GetStartDirectories(
    const std::vector<std::wstring>& entries, std::uint32_t partnerID)
{
    const std::wstring key = PartnerKey(partnerID);
    for (const auto& entry : entries)
    {
        bool hasKey = false;
        if (EntryKey(entry, hasKey) != key || !hasKey)
        {
            continue;
        }
        const std::wstring folders = entry.substr(key.size() + 1);
        const std::size_t bar = folders.find(L'|');
        if (bar == std::wstring::npos)
        {
            continue;
        }
        return {folders.substr(0, bar), folders.substr(bar + 1)};
    }
    return {};
}

std::vector<std::wstring> FileTransferWindowClient::SaveStartDirectories(
    std::vector<std::wstring> entries, std::uint32_t partnerID, const std::wstring& local,
    const std::wstring& remote)
{
    const std::wstring key = PartnerKey(partnerID);
    // A local folder with "|" could not be read back at the right place:
    // it is kept as the roots.
    const std::wstring kept = local.find(L'|') == std::wstring::npos ? local : std::wstring();
    const std::wstring entry = key + L"?" + kept + L"|" + remote;
    for (auto& existing : entries)
    {
        bool hasKey = false;
        if (EntryKey(existing, hasKey) == key && hasKey)
        {
            existing = entry;
            return entries;
        }
    }
    entries.push_back(entry);
    return entries;
}

std::vector<FileTableEntry> FileTransferWindowClient::RemoteRows(
    const std::string& folder, const std::vector<klhelper::WIN32_FIND_DATA>& records)
{
    std::vector<FileTableEntry> rows;
    if (!folder.empty() || records.empty())
    {
        rows.push_back(FileTableEntry::NavigateUpwardsEntry());
    }
    for (const auto& record : records)
    {
        FileTableEntry row;
        row.name = klhelper::CFileManager::GetFindDataFileName(record);
        std::replace(row.name.begin(), row.name.end(), L'\\', L'/');
        row.modified = UnixTimeOf(record);
        if ((record.dwFileAttributes & kAttributeFolderBit) != 0)
        {
            row.directory = true;
            row.type = record.dwReserved0 != 0 ? L"SpecialFolder" : Text(L"IDS_FT_STRING_FOLDER");
        }
        else if ((record.dwFileAttributes & kAttributeRoot) != 0)
        {
            row.directory = true;
            row.root = true;
            row.type = L"Root";
        }
        else
        {
            row.type = L"File";
            row.hasSize = true;
            row.size = klhelper::CFileManager::GetFindDataFileSize(record);
        }
        rows.push_back(row);
    }
    FileTableSortDescriptor::Sort(rows, FileTableSortDescriptor::DefaultOrder());
    return rows;
}

FileTableEntry FileTransferWindowClient::LocalRow(const klhelper::WIN32_FIND_DATA& record,
                                                  bool folder)
{
    FileTableEntry row;
    row.name = klhelper::CFileManager::GetFindDataFileName(record);
    if (!folder)
    {
        row.type = L"File";
        row.hasSize = true;
        row.size = klhelper::CFileManager::GetFindDataFileSize(record);
        row.modified = UnixTimeOf(record);
        return row;
    }
    row.directory = true;
    if ((record.dwFileAttributes & kAttributeFolderBit) != 0)
    {
        row.type = record.dwReserved0 != 0 ? L"SpecialFolder" : Text(L"IDS_FT_STRING_FOLDER");
        row.modified = UnixTimeOf(record);
    }
    else if ((record.dwFileAttributes & kAttributeRoot) != 0)
    {
        row.type = L"Root";
    }
    return row;
}

void FileTransferWindowClient::NavigateToLocalPath(const std::string& path)
{
    // One navigation at a time: two listings running side by side (a
    // refresh after a deletion beside one after a change of the folder)
    // would mix their rows, and a row missing from the mix leaves the
    // selection. The listing's callbacks take m_lock, never this one.
    std::lock_guard<std::mutex> navigating(m_localNavigationMutex);
    std::shared_ptr<CFindFileThread> previous;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        previous = std::move(m_search);
    }
    // Stopped and waited for outside the lock its callbacks take.
    if (previous)
    {
        previous->Stop();
        previous.reset();
    }
    if (!path.empty())
    {
        auto search = std::make_shared<CFindFileThread>(
            std::weak_ptr<CFindFileSignal>(
                std::static_pointer_cast<CFindFileSignal>(shared_from_this())),
            path);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_closed)
        {
            m_search = std::move(search);
        }
        return;
    }
    OnFindStarted();
    for (const auto& record : klhelper::CFileManager::GetDriveList(true))
    {
        OnFolderFound(record, std::string());
    }
    OnFindFinished(std::string(), 0);
}

void FileTransferWindowClient::OnFindStarted()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_localFound.clear();
    if (m_controller)
    {
        m_controller->LocalFindStart();
    }
}

void FileTransferWindowClient::OnFileFound(const klhelper::WIN32_FIND_DATA& record,
                                           const std::string&)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_localFound.push_back(LocalRow(record, false));
    if (m_controller)
    {
        m_controller->FoundLocalFileItem(m_localFound.back());
    }
}

void FileTransferWindowClient::OnFolderFound(const klhelper::WIN32_FIND_DATA& record,
                                             const std::string&)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_localFound.push_back(LocalRow(record, true));
    if (m_controller)
    {
        m_controller->FoundLocalFileItem(m_localFound.back());
    }
}

void FileTransferWindowClient::OnFindFinished(const std::string& folder, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_localShown = std::move(m_localFound);
    m_localFound.clear();
    m_localShownFolder = folder;
    if (m_controller)
    {
        m_controller->LocalFindEnd(folder);
    }
    m_localFolder = folder;
}

void FileTransferWindowClient::OnFindFailed(int&)
{
    WriteToLog(Text(L"IDS_FT_MSG_FOLDER_ACCESS_DENIED"));
    std::shared_ptr<CFindFileThread> search;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        search = std::move(m_search);
    }
    // Dropped on its own thread: its end does not wait for itself.
    if (search)
    {
        search->Stop();
    }
}

void FileTransferWindowClient::NavigateToRemotePath(const std::string& path)
{
    std::shared_ptr<kldatatransceiver::IClassicalFileTransferOperationHandlerClient> operations;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        operations = m_operations;
    }
    if (operations)
    {
        operations->RequestDirectory(path);
    }
}

void FileTransferWindowClient::ShowRemoteListing(
    const std::string& folder, const std::vector<klhelper::WIN32_FIND_DATA>& records)
{
    std::vector<FileTableEntry> rows = RemoteRows(folder, records);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_closed)
    {
        return;
    }
    m_remoteFolder = folder;
    m_remoteShown = rows;
    m_remoteShownFolder = folder;
    if (!m_controller)
    {
        return;
    }
    if (folder.empty())
    {
        // The partner's roots are the choices of its folder field.
        std::vector<std::string> roots;
        for (const auto& record : records)
        {
            if ((record.dwFileAttributes & kAttributeRoot) != 0)
            {
                roots.push_back(
                    klhelper::WStringToUtf8(klhelper::CFileManager::GetFindDataFileName(record)));
            }
        }
        m_controller->SetRemotePaths(std::move(roots));
    }
    m_controller->FoundRemoteFiles(rows, folder);
}

void FileTransferWindowClient::PostToMainThread(
    std::function<void(FileTransferWindowClient&)> report)
{
    const auto self = shared_from_this();
    const auto run = [self, report]
    {
        // Dropped once the window is closed; before it is shown the
        // listings are kept for it.
        bool closed;
        {
            std::lock_guard<std::recursive_mutex> lock(self->m_lock);
            closed = self->m_closed;
        }
        if (!closed)
        {
            report(*self);
        }
    };
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->Post(run);
    }
    else
    {
        run();
    }
}

void FileTransferWindowClient::WriteToLog(const std::wstring& text)
{
    const std::wstring line = TimeStampedLogLine(text, m_environment.now());
    if (klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
    {
        klhelper::Log(L"FileTransferWindowClient: " + text, klhelper::LogLevelInfo);
    }
    if (const auto controller = GetController())
    {
        controller->WriteToLog(line);
    }
}

void FileTransferWindowClient::AddLogEntry(const std::wstring& text, kldatatransceiver::MessageType,
                                           kldatatransceiver::enumFTServerActionType)
{
    PostToMainThread([text](FileTransferWindowClient& logic) { logic.WriteToLog(text); });
}

void FileTransferWindowClient::SetRemoteBusy(bool busy)
{
    PostToMainThread(
        [busy](FileTransferWindowClient& logic)
        {
            if (const auto controller = logic.GetController())
            {
                controller->SetRemoteText(Text(busy ? L"IDS_FT_STRING_REMOTEMACHINEPROCESS"
                                                    : L"IDS_FT_STRING_REMOTEMACHINE"));
            }
            if (!busy)
            {
                logic.SendPendingRequest();
            }
        });
}

void FileTransferWindowClient::OnDirectoryContent(const FindRecords& records, int count,
                                                  const std::string& folder, const DriveTypes&)
{
    std::vector<klhelper::WIN32_FIND_DATA> copied;
    if (records)
    {
        copied.assign(
            records->begin(),
            records->begin() + std::min<std::size_t>(records->size(),
                                                     static_cast<std::size_t>(std::max(count, 0))));
    }
    PostToMainThread([folder, copied](FileTransferWindowClient& logic)
                     { logic.ShowRemoteListing(folder, copied); });
}

void FileTransferWindowClient::OnRenameDone()
{
    PostToMainThread([](FileTransferWindowClient& logic)
                     { logic.NavigateToRemotePath(logic.GetCurrentRemoteDirectory()); });
}

std::shared_ptr<CFileTransferProcessDialog> FileTransferWindowClient::MakeProgress(
    CFileTransferProcessDialog::eDirectionType direction, int kind)
{
    return CFileTransferProcessDialog::factory(
        PartnerName(), direction, kind,
        std::static_pointer_cast<CFileTransferWindowClient>(shared_from_this()),
        m_environment.progressTimer);
}

void FileTransferWindowClient::DownloadFiles(const std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Request({PendingRequest::Download, m_remoteFolder, m_localFolder, names});
}

void FileTransferWindowClient::UploadFiles(const std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Request({PendingRequest::Upload, m_localFolder, m_remoteFolder, names});
}

void FileTransferWindowClient::DeleteRemoteFiles(const std::string& folder,
                                                 const std::vector<std::string>& names)
{
    Request({PendingRequest::Delete, folder, std::string(), names});
}

void FileTransferWindowClient::CreateRemoteDirectory(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Request({PendingRequest::NewFolder, std::string(), Joined(m_remoteFolder, name), {}});
}

bool FileTransferWindowClient::Send(const PendingRequest& request)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_operations)
    {
        return false;
    }
    switch (request.kind)
    {
        case PendingRequest::Download:
        case PendingRequest::Upload:
        {
            const bool download = request.kind == PendingRequest::Download;
            auto progress = MakeProgress(download ? CFileTransferProcessDialog::DirectionDownload
                                                  : CFileTransferProcessDialog::DirectionUpload,
                                         CFileTransferProcessDialog::OperationCopy);
            const bool accepted =
                download ? m_operations->Download(request.source, request.target, request.names)
                         : m_operations->Upload(request.source, request.target, request.names);
            // A refused request leaves the running operation its progress window.
            if (accepted)
            {
                m_progress = progress;
            }
            return accepted;
        }
        case PendingRequest::Delete:
            return m_operations->Delete(request.source, request.names);
        case PendingRequest::NewFolder:
            return m_operations->NewFolder(request.target);
    }
    return false;
}

void FileTransferWindowClient::Request(PendingRequest request)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_operations || Send(request))
    {
        return;
    }
    // The thread takes one operation at a time: while another runs, the
    // request is not kept (the user asks again when it is done); while only
    // a listing is awaited, it follows that answer.
    if (m_progress)
    {
        WriteToLog(Text(L"IDS_FT_LOG_REQUEST_BUSY"));
        return;
    }
    m_pendingRequest = std::move(request);
    WriteToLog(Text(L"IDS_FT_LOG_REQUEST_WAITS"));
}

void FileTransferWindowClient::SendPendingRequest()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pendingRequest)
    {
        return;
    }
    if (!m_operations || Send(*m_pendingRequest))
    {
        m_pendingRequest.reset();
        return;
    }
    if (m_progress)
    {
        m_pendingRequest.reset();
        WriteToLog(Text(L"IDS_FT_LOG_REQUEST_BUSY"));
    }
}

void FileTransferWindowClient::TransferStarted(CFileTransferProcessDialog::eDirectionType direction)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_closed)
    {
        return;
    }
    m_overwriteAll = false;
    m_errorSeen = false;
    if (!m_progress)
    {
        m_progress = MakeProgress(direction, CFileTransferProcessDialog::OperationCopy);
    }
    m_progress->Show();
    m_progress->Start();
    UpdateProgress();
}

void FileTransferWindowClient::OnDownloadStarted()
{
    PostToMainThread([](FileTransferWindowClient& logic)
                     { logic.TransferStarted(CFileTransferProcessDialog::DirectionDownload); });
}

void FileTransferWindowClient::OnUploadStarted()
{
    PostToMainThread([](FileTransferWindowClient& logic)
                     { logic.TransferStarted(CFileTransferProcessDialog::DirectionUpload); });
}

void FileTransferWindowClient::OnTotals(std::uint32_t fileCount, std::uint64_t byteTotal)
{
    PostToMainThread(
        [fileCount, byteTotal](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            if (logic.m_closed || !logic.m_progress)
            {
                return;
            }
            logic.m_progress->fileCount = fileCount;
            logic.m_progress->totalBytesTotal = byteTotal;
            logic.UpdateProgress();
        });
}

void FileTransferWindowClient::OnProgress(std::uint32_t fileNumber, const std::string& fileName,
                                          std::uint64_t valueA, std::uint64_t valueB,
                                          const std::string& folder, std::uint64_t transferredTotal)
{
    PostToMainThread(
        [=](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            const auto& progress = logic.m_progress;
            if (logic.m_closed || !progress)
            {
                return;
            }
            progress->currentPath = WideText(Joined(folder, fileName));
            progress->currentFileNumber = fileNumber;
            progress->totalBytesDone = transferredTotal;
            switch (progress->GetDirection())
            {
                case CFileTransferProcessDialog::DirectionDownload:
                    progress->fileBytesDone = valueB;
                    progress->fileBytesTotal = valueA;
                    break;
                case CFileTransferProcessDialog::DirectionUpload:
                    progress->fileBytesDone = valueA;
                    progress->fileBytesTotal = valueB;
                    break;
                default:
                    break;
            }
            logic.UpdateProgress();
        });
}

void FileTransferWindowClient::EndProgress()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_progress)
    {
        m_progress->Update();
        m_progress->Close();
        m_progress.reset();
        m_abortRequested = false;
    }
    if (m_controller)
    {
        m_controller->HideProgress();
    }
}

void FileTransferWindowClient::UpdateProgress()
{
    m_progress->Update();
    if (m_controller)
    {
        // A deletion counts no bytes: its bar is busy.
        m_controller->ShowProgress(m_progress->totalBytesTotal == 0 ? -1
                                                                    : m_progress->GetTotalBar());
    }
}

void FileTransferWindowClient::OnTransferEnded(int)
{
    PostToMainThread(
        [](FileTransferWindowClient& logic)
        {
            std::string local;
            {
                // The lock keeps Close from dropping the transfer thread
                // while its request goes out (from that thread itself
                // where there is no main loop).
                std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
                if (logic.m_closed)
                {
                    return;
                }
                logic.EndProgress();
                logic.NavigateToRemotePath(logic.m_remoteFolder);
                local = logic.m_localFolder;
            }
            // Outside the lock: a listing still running is waited for, and
            // its reports take the lock.
            logic.NavigateToLocalPath(local);
        });
}

void FileTransferWindowClient::OnDeleteStarted()
{
    PostToMainThread(
        [](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            logic.m_errorSeen = false;
            logic.m_progress = logic.MakeProgress(CFileTransferProcessDialog::DirectionRemove,
                                                  CFileTransferProcessDialog::OperationDelete);
            logic.m_progress->Show();
        });
}

void FileTransferWindowClient::OnDeleteItemResult(const std::string& path, int error)
{
    PostToMainThread(
        [path, error](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            if (logic.m_closed || !logic.m_progress)
            {
                return;
            }
            logic.m_progress->currentPath = WideText(path);
            logic.UpdateProgress();
            if (error != 0)
            {
                logic.m_errorSeen = true;
                logic.WriteToLog((klhelper::LogFormat(Text(L"IDS_FT_ERROR_REMOVE_FOLDER")) %
                                  Wrapped(WideText(path)) % Wrapped(std::to_wstring(error)))
                                     .Str());
            }
        });
}

void FileTransferWindowClient::OnDeleteFinished()
{
    PostToMainThread(
        [](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            if (logic.m_closed)
            {
                return;
            }
            logic.EndProgress();
            logic.NavigateToRemotePath(logic.m_remoteFolder);
            if (logic.m_errorSeen)
            {
                logic.ShowMessage(Text(L"IDS_WARNING"), Text(L"IDS_FT_ERROR_WHILE_DELETING"));
            }
        });
}

void FileTransferWindowClient::OnNewFolderResult(const std::wstring& path, int error)
{
    PostToMainThread(
        [path, error](FileTransferWindowClient& logic)
        {
            if (logic.m_closed)
            {
                return;
            }
            if (error <= 0)
            {
                logic.NavigateToRemotePath(logic.GetCurrentRemoteDirectory());
                logic.WriteToLog(
                    (klhelper::LogFormat(Text(L"IDS_FT_LOG_CREATE_REMOTE_FOLDER")) % path).Str());
                return;
            }
            logic.ShowMessage(Text(L"IDS_ERROR"),
                              (klhelper::LogFormat(Text(L"IDS_FT_ERROR_CREATE_FOLDER")) % path %
                               std::to_wstring(error))
                                  .Str());
        });
}

void FileTransferWindowClient::CloseWindowFromReport()
{
    // The window's closing ends the window logic's part as the user's would.
    Close();
}

void FileTransferWindowClient::OnSessionEnded(StopReason reason)
{
    PostToMainThread(
        [reason](FileTransferWindowClient& logic)
        {
            if (reason == StopReasonByServer || reason == StopReasonByClient)
            {
                logic.ShowMessage(Text(L"IDS_FT_STOPPED"), Text(L"IDS_FT_STOPPED_BY_USER"));
            }
            logic.CloseWindowFromReport();
        });
}

void FileTransferWindowClient::OnRootEmpty()
{
    PostToMainThread(
        [](FileTransferWindowClient& logic)
        {
            logic.ShowMessage(Text(L"IDS_FT_STOPPED"), Text(L"IDS_FT_STOPPED_BY_ACCESS_DENIED"));
            logic.CloseWindowFromReport();
        });
}

int FileTransferWindowClient::Ask(const std::wstring& title, const std::wstring& text,
                                  std::vector<int> buttons)
{
    FileTransferQuestion question;
    question.title = title;
    question.text = text;
    question.buttonKinds = std::move(buttons);
    return m_questions.Ask(question);
}

void FileTransferWindowClient::ShowMessage(const std::wstring& title, const std::wstring& text)
{
    if (m_environment.questions)
    {
        FileTransferQuestion message;
        message.title = title;
        message.text = text;
        message.buttonKinds = {1};
        m_environment.questions(message);
        return;
    }
    // A box that does not block, kept while the window logic lives.
    auto box = std::make_shared<CMessageBoxImpl>(title, text, 1, 0, 0, 0, 0, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_messages.push_back(box);
    }
    box->ShowModalAsync([](int, bool) {});
}

bool FileTransferWindowClient::RequestAbort(bool quiet)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_progress)
    {
        return false;
    }
    if (quiet)
    {
        return true;
    }
    const int answer = Ask(Text(L"IDS_CONFIRMATION"), Text(L"IDS_FT_ABORT_OPERATION"),
                           {kButtonAbort, kButtonContinue});
    if (answer != 0)
    {
        return true;
    }
    if (m_abortRequested)
    {
        const auto direction =
            m_progress ? m_progress->GetDirection() : CFileTransferProcessDialog::DirectionRemove;
        OnTransferEnded(direction == CFileTransferProcessDialog::DirectionDownload ? EndedDownload
                        : direction == CFileTransferProcessDialog::DirectionUpload ? EndedUpload
                                                                                   : 0);
        if (m_operations)
        {
            m_operations->Cancel();
        }
        m_abortRequested = false;
    }
    else
    {
        m_abortRequested = true;
    }
    if (m_operations)
    {
        m_operations->Abort();
    }
    return false;
}

std::uint32_t FileTransferWindowClient::AskFileExists(
    const std::string& fileName, std::uint64_t remoteSize, std::uint64_t localSize,
    const std::wstring& remoteTime, const std::wstring& localTime, const std::string& remoteFolder,
    const std::string& localFolder)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_overwriteAll)
        {
            return 1;
        }
    }
    const std::wstring unknown = Text(L"IDS_FT_UNKNOWN_DATE2");
    std::ostringstream quoted;
    quoted << fs::path(fileName);
    const std::wstring text =
        (klhelper::LogFormat(Text(L"IDS_FT_FILE_ALREADY_EXISTS")) % WideText(quoted.str()) %
         Wrapped(WideText(Joined(localFolder, fileName))) % SizeForQuestion(localSize) %
         (localTime.empty() ? unknown : localTime) %
         Wrapped(WideText(Joined(remoteFolder, fileName))) % SizeForQuestion(remoteSize) %
         (remoteTime.empty() ? unknown : remoteTime))
            .Str();
    switch (Ask(Text(L"IDS_CONFIRMATION"), text,
                {kButtonSkip, kButtonCancel, kButtonOverwrite, kButtonOverwriteAll}))
    {
        case 0:
            return 5;
        case 1:
            return 6;
        case 2:
            return 1;
        case 3:
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_overwriteAll = true;
            return 1;
        }
        default:
            return 5;
    }
}

std::uint32_t FileTransferWindowClient::AskFileError(int operation, const std::string& fileName,
                                                     const std::string& folder, int error,
                                                     bool choice)
{
    const wchar_t* message = L"IDS_FT_ERROR_OPEN_FAILED";
    const wchar_t* title = L"IDS_CONFIRMATION";
    if (operation == FileOperationRead)
    {
        message = L"IDS_FT_ERROR_FILE";
        title = L"IDS_ERROR";
    }
    else if (operation == FileOperationWrite)
    {
        message = L"IDS_FT_ERROR_WRITE_FAILED";
    }
    const std::wstring text =
        (klhelper::LogFormat(Text(message)) % Wrapped(WideText(Joined(folder, fileName))) % error %
         std::to_wstring(error))
            .Str();
    const int answer = Ask(
        Text(title), text,
        choice ? std::vector<int>{kButtonCancel, kButtonSkip} : std::vector<int>{kButtonCancel});
    if (answer == 1 && choice)
    {
        return 5;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_errorSeen = true;
    return 6;
}

std::uint32_t FileTransferWindowClient::AskRemoteError(const std::string& fileName,
                                                       const std::string& folder, int errorClass,
                                                       int error)
{
    const wchar_t* reason = L"IDS_FT_MSG_DEFAULT";
    switch (errorClass)
    {
        case 3:
        case 7:
            reason = L"IDS_FT_MSG_FOLDER_ACCESS_DENIED";
            break;
        case 10:
            reason = L"IDS_FT_MSG_RESUME";
            break;
        case 11:
            reason = L"IDS_FT_MSG_SYSTEM_ERROR";
            break;
        default:
            break;
    }
    const std::string path = Joined(folder, fileName);
    const std::wstring text =
        path.empty() ? Text(reason)
                     : (klhelper::LogFormat(Text(L"IDS_FT_ERROR_GENERAL_REMOTE")) %
                        Wrapped(WideText(path)) % Text(reason) % error % std::to_wstring(error))
                           .Str();
    if (Ask(Text(L"IDS_ERROR"), text, {kButtonCancel, kButtonSkip}) == 1)
    {
        return 5;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_errorSeen = true;
    return 6;
}

}  // namespace klgui
