#include "datatransfer/cloudstorage/CloudStorageFileController.h"

#include <algorithm>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"
#include "datatransfer/filesharing/FileVisibility.h"
#include "datatransfer/transceiver/transmission/items/ReceivedNames.h"
#include "platform/text/ControlCharacterEscape.h"
#include "session/CEventProperties.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{
namespace CloudStorage
{
namespace
{
using FileSharing::FileInfoOptions;
using klhelper::ParticipantIdentifier;

const klshared::eEventType kCloudHubEvents[] = {
    klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT, klshared::EVENT_MEETING_SETTINGS_CHANGE,
    klshared::EVENT_MEETING_PROPERTY_CHANGE,     klshared::EVENT_MEETING_NEW_PARTICIPANT,
    klshared::EVENT_MEETING_REMOVED_PARTICIPANT,
};

// Runs `step` on the main thread: inline there, else posted. False without
// a main thread.
bool RunOnMainThread(const std::function<void()>& step, bool& ranInline)
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        return false;
    }
    ranInline = mainThread->IsMainThread();
    if (!ranInline)
    {
        mainThread->PostAsync(step);
    }
    return true;
}
}  // namespace

CloudStorageFileController::CloudStorageFileController() = default;

CloudStorageFileController::~CloudStorageFileController()
{
    for (const auto type : kCloudHubEvents)
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
}

void CloudStorageFileController::Init(const std::weak_ptr<klshared::CConnectParam>& connectParam)
{
    for (const auto type : kCloudHubEvents)
    {
        GetHub()->RegisterEvent(type, shared_from_this());
    }
    m_connectParam = connectParam;
    InitCloudStorageFileTransceiver();
    const std::weak_ptr<CloudStorageFileController> weak = weak_from_this();
    m_countConnection = ConnectFileCount(
        [weak](int sessionId)
        {
            const auto self = weak.lock();
            const auto session = self ? self->LockConnectParam() : nullptr;
            if (!session || static_cast<int>(session->sessionID) != sessionId)
            {
                return 0;
            }
            return static_cast<int>(self->m_files.size());
        });
}

void CloudStorageFileController::InitCloudStorageFileTransceiver()
{
    const std::weak_ptr<CloudStorageFileController> weak = weak_from_this();
    m_transceiver = std::make_shared<CloudStorageFileInfoTransceiver>(
        [weak](const CloudFileInfoList& files, const ParticipantIdentifier& sender)
        {
            if (const auto self = weak.lock())
            {
                self->OnCloudFileInfosReceived(files, sender);
            }
        });
}

std::shared_ptr<CloudStorageFileInfoTransceiver>
CloudStorageFileController::GetCloudStorageFileInfoTransceiver()
{
    if (!m_transceiver)
    {
        InitCloudStorageFileTransceiver();
    }
    return m_transceiver;
}

void CloudStorageFileController::SetCloudStorageFileDownloadFactory(
    const std::shared_ptr<ICloudStorageFileDownloadFactory>& factory)
{
    m_downloadFactory = factory;
}

void CloudStorageFileController::SetCloudStorageAccessManager(
    const std::shared_ptr<ICloudStorageAccessManager>& manager)
{
    m_accessManager = manager;
    if (manager)
    {
        manager->Init();
    }
}

void CloudStorageFileController::RequestCloudStorageAuthentications(
    const ICloudStorageAccessManager::TextCallback& callback)
{
    if (m_accessManager)
    {
        m_accessManager->RequestCloudStorageAuthentications(callback);
        return;
    }
    // Without a store of sign-ins there are none: the asker goes on with
    // the empty text instead of waiting for an answer that never comes.
    klhelper::Log(L"CloudStorageFileController: no sign-ins are kept here, none are handed on",
                  klhelper::LogLevelWarning);
    if (callback)
    {
        callback(std::wstring());
    }
}

void CloudStorageFileController::SaveCloudStorageAuthentication(
    const CloudStorageAuthentication& authentication,
    const ICloudStorageAccessManager::TextCallback& callback)
{
    if (m_accessManager)
    {
        m_accessManager->SaveCloudStorageAuthentication(authentication, callback);
        return;
    }
    klhelper::Log(
        L"CloudStorageFileController: no sign-ins are kept here, the new one is not saved",
        klhelper::LogLevelWarning);
}

std::shared_ptr<klshared::CParticipantManager> CloudStorageFileController::LockParticipants() const
{
    const auto session = LockConnectParam();
    return session ? session->GetParticipantManager() : nullptr;
}

ParticipantIdentifier CloudStorageFileController::OwnId() const
{
    const auto participants = LockParticipants();
    return participants ? participants->GetMyParticipantIdentifier()
                        : klhelper::InvalidParticipantIdentifier;
}

bool CloudStorageFileController::HasFullView() const
{
    return FileSharing::HasFullView(LockParticipants());
}

bool CloudStorageFileController::IsFileAccessible(const CloudStorageFileInfo& file) const
{
    return FileSharing::IsFileAccessible(LockParticipants(), file);
}

std::weak_ptr<FileSharing::IFileShareController> CloudStorageFileController::Self()
{
    return std::static_pointer_cast<IFileShareController>(shared_from_this());
}

FileSharing::IFileShareController::FileInfoList CloudStorageFileController::CollectFileInfos(
    bool visible) const
{
    FileInfoList list;
    const bool fullView = HasFullView();
    for (const auto& [id, file] : m_files)
    {
        const bool shown =
            visible ? (fullView || IsFileAccessible(*file)) : !IsFileAccessible(*file);
        if (shown)
        {
            list.push_back(std::make_shared<CloudStorageFileInfo>(*file));
        }
    }
    return list;
}

CloudStorageFileInfoList CloudStorageFileController::GetFilesOfOwner(
    const ParticipantIdentifier& owner) const
{
    CloudStorageFileInfoList list;
    for (const auto& [id, file] : m_files)
    {
        if (file->GetOwner() == owner)
        {
            list.push_back(file);
        }
    }
    return list;
}

FileSharing::IFileShareController::FileInfoList CloudStorageFileController::GetFileInfos()
{
    return CollectFileInfos(true);
}

std::shared_ptr<FileSharing::FSFileInfo> CloudStorageFileController::GetFileInfo(
    std::uint32_t fileId)
{
    const auto found = m_files.find(fileId);
    if (found == m_files.end() || !(HasFullView() || IsFileAccessible(*found->second)))
    {
        return nullptr;
    }
    return std::make_shared<CloudStorageFileInfo>(*found->second);
}

std::uint32_t CloudStorageFileController::GetProgress(std::uint32_t fileId)
{
    const auto found = m_files.find(fileId);
    if (found == m_files.end())
    {
        return 0;
    }
    if (found->second->GetState() == FileSharing::FSFileStateDownloaded)
    {
        return 100;
    }
    const auto download = m_downloads.find(fileId);
    if (found->second->GetState() != FileSharing::FSFileStateDownloading ||
        download == m_downloads.end())
    {
        return 0;
    }
    return static_cast<std::uint32_t>(download->second->GetProgress());
}

std::wstring CloudStorageFileController::GetOwnerName(const ParticipantIdentifier& owner)
{
    return FileSharing::OwnerDisplayName(LockParticipants(), owner);
}

FileInfoOptions CloudStorageFileController::GetFileInfoOptions(std::uint32_t fileId)
{
    FileInfoOptions result;
    result.fileId = fileId;
    const auto found = m_files.find(fileId);
    if (found == m_files.end() || !LockParticipants())
    {
        return result;
    }
    CloudStorageFileInfo& file = *found->second;
    if (file.GetOwner() == OwnId())
    {
        result.options = FileInfoOptions::kStopSharing;
        return result;
    }
    if (!IsFileAccessible(file))
    {
        return result;
    }
    switch (file.GetState())
    {
        case FileSharing::FSFileStateOffered:
            result.options = FileInfoOptions::kDownload;
            break;
        case FileSharing::FSFileStateDownloading:
            result.options = FileInfoOptions::kCancel;
            break;
        case FileSharing::FSFileStateDownloaded:
            if (FileSharing::LocalPathExists(file.GetLocalFilePath()))
            {
                result.options = FileInfoOptions::kOpenCopy | FileInfoOptions::kSaveCopy;
            }
            else
            {
                file.SetState(FileSharing::FSFileStateOffered);
                file.SetLocalFilePath(std::filesystem::path());
                result.options = FileInfoOptions::kDownload;
            }
            break;
        default:
            break;
    }
    return result;
}

void CloudStorageFileController::ShareCloudFiles(const CloudFileInfoList& files)
{
    const auto session = LockConnectParam();
    if (files.empty() || !GetMainThreadCall() || !session)
    {
        return;
    }
    if (GetMaxFileCount() <
        GetSharedFileCount(static_cast<int>(session->sessionID)) + static_cast<int>(files.size()))
    {
        NotifyUpdate(Self(), FileSharing::FSUpdateTooManyFiles);
        return;
    }
    const ParticipantIdentifier own = OwnId();
    const auto ownFiles = GetFilesOfOwner(own);
    for (const CloudFileInfo& picked : files)
    {
        bool known = false;
        for (const auto& file : ownFiles)
        {
            if (file->GetName() == picked.fileName && file->GetSize() == picked.size &&
                file->GetFileId() == picked.downloadUrl)
            {
                known = true;
                break;
            }
        }
        if (!known)
        {
            AddFile(std::make_shared<CloudStorageFileInfo>(picked.fileName, picked.size,
                                                           picked.downloadUrl, own));
        }
    }
    SendFileInfos();
}

void CloudStorageFileController::AddFile(const std::shared_ptr<CloudStorageFileInfo>& file)
{
    m_files[file->GetId()] = file;
    if (IsFileAccessible(*file))
    {
        NotifyFileAdded(Self(), file->GetId());
    }
}

void CloudStorageFileController::RemoveFile(std::uint32_t fileId)
{
    const auto download = m_downloads.find(fileId);
    if (download != m_downloads.end())
    {
        // Its entry stays until the Canceled event arrives.
        download->second->Cancel();
    }
    const auto found = m_files.find(fileId);
    if (found != m_files.end() && found->second->GetState() == FileSharing::FSFileStateDownloaded)
    {
        return;
    }
    if (found != m_files.end())
    {
        m_files.erase(found);
    }
    NotifyFileInfoEvent(FileSharing::FSFileInfoRemoved, fileId);
}

void CloudStorageFileController::StopSharing(std::uint32_t fileId)
{
    if (!GetFileInfoOptions(fileId).Has(FileInfoOptions::kStopSharing))
    {
        return;
    }
    RemoveFile(fileId);
    SendFileInfos();
}

bool CloudStorageFileController::ConnectTransceiver()
{
    const auto session = LockConnectParam();
    if (!m_transceiver || !session)
    {
        return false;
    }
    if (!m_transceiver->IsConnected())
    {
        if (const auto socket = klshared::CPseudoSocket::Find(session->sessionID))
        {
            m_transceiver->SetPseudoSocket(socket);
        }
    }
    return true;
}

void CloudStorageFileController::SendFileInfos()
{
    if (ConnectTransceiver())
    {
        // Also when empty: an empty list withdraws the own files at the others.
        m_transceiver->SendFileInfos(GetFilesOfOwner(OwnId()));
    }
}

void CloudStorageFileController::SendFileInfosTo(const ParticipantIdentifier& participant)
{
    if (!ConnectTransceiver())
    {
        return;
    }
    const auto own = GetFilesOfOwner(OwnId());
    if (!own.empty())
    {
        m_transceiver->SendFileInfosTo(own, participant);
    }
}

void CloudStorageFileController::DoStartDownload(std::uint32_t fileId,
                                                 const std::filesystem::path& folder,
                                                 bool overwrite)
{
    const auto found = m_files.find(fileId);
    if (!GetFileInfoOptions(fileId).Has(FileInfoOptions::kDownload) || !m_downloadFactory ||
        found == m_files.end())
    {
        return;
    }
    const auto file = found->second;
    if (file->GetState() == FileSharing::FSFileStateDownloading)
    {
        return;
    }
    // The name is the sharing participant's: it must name a file directly in
    // the chosen folder.
    const std::string joined =
        JoinEntryPath(klhelper::Utf8ToWString(folder.string()), file->GetName());
    if (joined.empty())
    {
        klhelper::Log(klhelper::LogFormat(L"CloudFileDownload: the file \"%1%\"(ID: %2%) is not "
                                          L"downloaded: its name is not a plain file name") %
                          klplatform::EscapeControlCharacters(file->GetName()) % fileId,
                      klhelper::LogLevelWarning);
        return;
    }
    file->SetLocalFilePath(joined);
    const std::filesystem::path target(joined);
    if (!overwrite && FileSharing::LocalPathExists(target.string()))
    {
        klhelper::Log(
            klhelper::LogFormat(L"CloudFileDownload: Downloading file already exist "
                                L"%1%. Wait for confirmation to override file.") %
                klplatform::EscapeControlCharacters(klhelper::Utf8ToWString(target.string())),
            klhelper::LogLevelInfo);
        NotifyFileInfoEvent(FileSharing::FSFileInfoChanged, fileId);
        NotifyFileInfoEvent(FileSharing::FSFileInfoConfirmOverwrite, fileId);
        return;
    }
    const auto download = m_downloadFactory->CreateDownload(file);
    if (!download)
    {
        return;
    }
    const std::weak_ptr<CloudStorageFileController> weak = weak_from_this();
    download->SetEventCallback(
        [weak](std::uint32_t id, DownloadEvent event)
        {
            if (const auto self = weak.lock())
            {
                self->OnDownloadEvent(id, event);
            }
        });
    m_downloads[fileId] = download;
    const wchar_t* const format =
        overwrite ? L"CloudFileDownload: Start downloading file %1%(ID: %2%). Existing file is "
                    L"override."
                  : L"CloudFileDownload: Start downloading file %1%(ID: %2%)";
    klhelper::Log(klhelper::LogFormat(format) %
                      (L"\"" +
                       klplatform::EscapeControlCharacters(
                           klhelper::Utf8ToWString(target.filename().string())) +
                       L"\"") %
                      fileId,
                  klhelper::LogLevelInfo);
    download->Download(target);
}

void CloudStorageFileController::CancelDownload(std::uint32_t fileId)
{
    const auto download = m_downloads.find(fileId);
    if (GetFileInfoOptions(fileId).Has(FileInfoOptions::kCancel) && download != m_downloads.end())
    {
        download->second->Cancel();
    }
}

void CloudStorageFileController::OnDownloadEvent(std::uint32_t fileId, DownloadEvent event)
{
    bool inlineCall = false;
    const auto self = shared_from_this();
    if (!RunOnMainThread([self, fileId, event] { self->OnDownloadEvent(fileId, event); },
                         inlineCall) ||
        !inlineCall)
    {
        return;
    }
    switch (event)
    {
        case DownloadEvent::Started:
            NotifyFileInfoEvent(FileSharing::FSFileInfoChanged, fileId);
            break;
        case DownloadEvent::Progress:
            NotifyFileInfoEvent(FileSharing::FSFileInfoProgress, fileId);
            break;
        case DownloadEvent::Finished:
        case DownloadEvent::Canceled:
        {
            klhelper::Log(
                klhelper::LogFormat(L"CloudFileDownload: Downloading file(ID: %1%) was %2%.") %
                    fileId % (event == DownloadEvent::Finished ? L"finished" : L"canceled"),
                klhelper::LogLevelInfo);
            const auto download = m_downloads.find(fileId);
            if (download != m_downloads.end())
            {
                // Kept alive to the end of this report, which it is making.
                const auto ending = download->second;
                ending->ClearEventCallback();
                m_downloads.erase(download);
            }
            NotifyFileInfoEvent(FileSharing::FSFileInfoChanged, fileId);
            break;
        }
    }
}

void CloudStorageFileController::OnCloudFileInfosReceived(const CloudFileInfoList& files,
                                                          const ParticipantIdentifier& sender)
{
    bool inlineCall = false;
    const auto self = shared_from_this();
    if (RunOnMainThread([self, files, sender] { self->ReceivedOnMainThread(files, sender); },
                        inlineCall) &&
        inlineCall)
    {
        ReceivedOnMainThread(files, sender);
    }
}

void CloudStorageFileController::ReceivedOnMainThread(CloudFileInfoList files,
                                                      const ParticipantIdentifier& sender)
{
    files = WithPlainNames(files);
    const auto known = GetFilesOfOwner(sender);
    if (files.empty())
    {
        for (const auto& file : known)
        {
            RemoveFile(file->GetId());
        }
        return;
    }
    for (const auto& file : known)
    {
        const auto match = std::find_if(files.begin(), files.end(),
                                        [&file](const CloudFileInfo& info)
                                        { return CloudFileInfoMatches(*file, info); });
        if (match != files.end())
        {
            NotifyFileInfoEvent(FileSharing::FSFileInfoChanged, file->GetId());
            files.erase(match);
        }
        else
        {
            RemoveFile(file->GetId());
        }
    }
    for (const CloudFileInfo& info : files)
    {
        AddFile(std::make_shared<CloudStorageFileInfo>(info.fileName, info.size, info.downloadUrl,
                                                       sender));
    }
}

CloudFileInfoList CloudStorageFileController::WithPlainNames(const CloudFileInfoList& files)
{
    CloudFileInfoList kept;
    for (const CloudFileInfo& info : files)
    {
        if (IsAcceptableEntryName(info.fileName))
        {
            kept.push_back(info);
            continue;
        }
        klhelper::Log(klhelper::LogFormat(L"CloudFileDownload: the shared file \"%1%\" is not "
                                          L"listed: its name is not a plain file name") %
                          klplatform::EscapeControlCharacters(info.fileName),
                      klhelper::LogLevelWarning);
    }
    return kept;
}

void CloudStorageFileController::HandleEvent(klshared::eEventType type,
                                             std::shared_ptr<klshared::CEventProperties> properties)
{
    if (!properties)
    {
        return;
    }
    bool inlineCall = false;
    const auto self = shared_from_this();
    if (RunOnMainThread([self, type, properties]
                        { self->HandleEventOnMainThread(type, properties); },
                        inlineCall) &&
        inlineCall)
    {
        HandleEventOnMainThread(type, properties);
    }
}

void CloudStorageFileController::HandleEventOnMainThread(
    klshared::eEventType type, const std::shared_ptr<klshared::CEventProperties>& properties)
{
    const auto session = LockConnectParam();
    if (!session || properties->GetInt(klshared::PROPERTY_SESSION_ID) !=
                        static_cast<std::int32_t>(session->sessionID))
    {
        return;
    }
    const ParticipantIdentifier participant(
        properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
    switch (type)
    {
        case klshared::EVENT_MEETING_NEW_PARTICIPANT:
            if (participant != OwnId())
            {
                SendFileInfosTo(participant);
            }
            break;
        case klshared::EVENT_MEETING_REMOVED_PARTICIPANT:
            RemoveFilesOfParticipant(participant);
            break;
        default:
            HandleRuleEvent(type, *properties, OwnId());
            break;
    }
}

void CloudStorageFileController::NotifyRightsChanged()
{
    NotifyUpdate(Self(), FileSharing::FSUpdateRightsChanged);
}

void CloudStorageFileController::StopDownloads()
{
    const auto downloads = m_downloads;
    for (const auto& [id, download] : downloads)
    {
        download->Cancel();
    }
}

void CloudStorageFileController::StopSharingAll()
{
    for (const auto& file : GetFilesOfOwner(OwnId()))
    {
        RemoveFile(file->GetId());
    }
    SendFileInfos();
}

void CloudStorageFileController::RemoveFilesOfParticipant(const ParticipantIdentifier& participant)
{
    for (const auto& file : GetFilesOfOwner(participant))
    {
        RemoveFile(file->GetId());
    }
}

void CloudStorageFileController::RefreshVisibility()
{
    const auto self = Self();
    if (HasFullView())
    {
        for (const auto& file : GetFileInfos())
        {
            NotifyFileAdded(self, file->GetId());
        }
        return;
    }
    for (const auto& file : CollectFileInfos(true))
    {
        NotifyFileAdded(self, file->GetId());
    }
    for (const auto& file : CollectFileInfos(false))
    {
        NotifyFileInfoEvent(FileSharing::FSFileInfoRemoved, file->GetId());
    }
}

}  // namespace CloudStorage
}  // namespace kldatatransceiver
