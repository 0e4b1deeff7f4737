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
#include "datatransfer/gui/FileTransferWindowText.h"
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
using filetransferwindow::Joined;
using filetransferwindow::Text;
using filetransferwindow::WideText;

constexpr std::uint32_t kPartnerNameLimit = 60;
constexpr std::uint32_t kFileTransferOnly = 5;
constexpr std::int32_t kSessionIdProperty = 1000;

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

}  // namespace klgui
