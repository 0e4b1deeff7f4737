#include "datatransfer/filesharing/DTFileController.h"

#include <algorithm>

#include <filesystem>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/filesharing/DataTransceiverFileBox.h"
#include "datatransfer/filesharing/FileVisibility.h"
#include "datatransfer/filesharing/IDataTransceiverInstanceFileBox.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "datatransfer/transceiver/LegacyFileEventObject.h"
#include "platform/text/ControlCharacterEscape.h"
#include "session/CEventProperties.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{
namespace FileSharing
{
namespace
{
using klhelper::ParticipantIdentifier;

// The request mode of a download.
constexpr std::uint32_t kRequestMode = 1;

const klshared::eEventType kHubEvents[] = {
    klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
    klshared::EVENT_MEETING_SETTINGS_CHANGE,
    klshared::EVENT_MEETING_PROPERTY_CHANGE,
};

// File events of the file box.
enum BoxEvent : std::uint32_t
{
    kBoxListArrived = 2,
    kBoxLocalListChanged = 3,
    kBoxTransferStarted = 4,
    kBoxTransferData = 5,
    kBoxTransferFinished = 9,
    kBoxReceptionAborted = 11,
    kBoxWriteFailed = 14,
    kBoxFolderChosen = 15,
    kBoxFileTooLarge = 16,
    kBoxFileNotFound = 20,
    kBoxFileNotAvailable = 21,
};

std::uint64_t Percent(std::uint64_t received, std::uint64_t total)
{
    return received == 0 || total == 0 ? 0 : received * 100 / total;
}

bool OwnedBy(const ParticipantIdentifier& owner, const ParticipantIdentifier& participant)
{
    return participant == klhelper::InvalidParticipantIdentifier || owner == participant;
}

}  // namespace

DTFileController::DTFileController(const std::weak_ptr<DataTransceiverManager>& manager)
    : m_manager(manager)
{
}

DTFileController::~DTFileController()
{
    for (const auto type : kHubEvents)
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
    std::lock_guard<std::mutex> lock(m_instanceMutex);
    if (m_instance)
    {
        m_instance->SetFileEventCallback({});
    }
}

void DTFileController::Init(const std::weak_ptr<klshared::CConnectParam>& connectParam)
{
    for (const auto type : kHubEvents)
    {
        GetHub()->RegisterEvent(type, shared_from_this());
    }
    m_connectParam = connectParam;
    const std::weak_ptr<DTFileController> weak = weak_from_this();
    m_countConnection = ConnectFileCount(
        [weak](int sessionId)
        {
            const auto self = weak.lock();
            if (!self)
            {
                return 0;
            }
            std::shared_ptr<IDataTransceiverInstanceFileBox> instance;
            {
                std::lock_guard<std::mutex> lock(self->m_instanceMutex);
                instance = self->m_instance;
            }
            const auto session = self->LockConnectParam();
            if (!instance || !session || static_cast<int>(session->sessionID) != sessionId)
            {
                return 0;
            }
            return instance->GetSharedFileCount();
        });
}

void DTFileController::InitDataTransceiver()
{
    const auto connectParam = LockConnectParam();
    const auto manager = m_manager.lock();
    if (!connectParam || !manager)
    {
        return;
    }
    const auto fileBox = manager->GetFileBox();
    const auto instance =
        fileBox ? fileBox->GetInstance(DataTransceiverFileBox::kInstanceKind) : nullptr;
    if (!instance)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_instanceMutex);
        if (m_instance && m_instance->GetDataTransceiverId() == instance->GetDataTransceiverId())
        {
            return;
        }
        m_instance = instance;
    }
    const std::weak_ptr<DTFileController> weak = weak_from_this();
    instance->SetFileEventCallback(
        [weak](const LegacyFileEventObject& event) -> unsigned
        {
            if (const auto self = weak.lock())
            {
                self->HandleFileEvent(event);
            }
            return 0;
        });
    instance->SendInit(false);
    if (!m_pendingShares.empty())
    {
        std::vector<std::string> pending;
        pending.swap(m_pendingShares);
        ShareFiles(pending);
    }
}

std::shared_ptr<klshared::CParticipantManager> DTFileController::LockParticipants() const
{
    const auto connectParam = LockConnectParam();
    return connectParam ? connectParam->GetParticipantManager() : nullptr;
}

bool DTFileController::HasFullView() const
{
    return FileSharing::HasFullView(LockParticipants());
}

bool DTFileController::IsFileAccessible(const FileInfoWrapper& file) const
{
    return FileSharing::IsFileAccessible(LockParticipants(), file);
}

IFileShareController::FileInfoList DTFileController::CollectFileInfos(bool visible) const
{
    FileInfoList list;
    const bool fullView = HasFullView();
    for (const auto& [id, file] : m_files)
    {
        const bool accessible = fullView || IsFileAccessible(*file);
        if (accessible == visible)
        {
            list.push_back(std::make_shared<FileInfoWrapper>(*file));
        }
    }
    return list;
}

std::weak_ptr<IFileShareController> DTFileController::Self()
{
    return std::static_pointer_cast<IFileShareController>(shared_from_this());
}

IFileShareController::FileInfoList DTFileController::GetFileInfos()
{
    return CollectFileInfos(true);
}

std::shared_ptr<FSFileInfo> DTFileController::GetFileInfo(std::uint32_t fileId)
{
    const auto found = m_files.find(fileId);
    if (found == m_files.end() || !IsFileAccessible(*found->second))
    {
        return nullptr;
    }
    return std::make_shared<FileInfoWrapper>(*found->second);
}

std::uint32_t DTFileController::GetProgress(std::uint32_t fileId)
{
    const auto found = m_files.find(fileId);
    if (found == m_files.end())
    {
        return 0;
    }
    if (found->second->GetState() == FSFileStateDownloaded)
    {
        return 100;
    }
    const auto progress = m_progress.find(fileId);
    if (found->second->GetState() != FSFileStateDownloading || progress == m_progress.end())
    {
        return 0;
    }
    return static_cast<std::uint32_t>(Percent(progress->second.received, progress->second.total));
}

std::wstring DTFileController::GetOwnerName(const ParticipantIdentifier& owner)
{
    return OwnerDisplayName(LockParticipants(), owner);
}

FileInfoOptions DTFileController::GetFileInfoOptions(std::uint32_t fileId)
{
    FileInfoOptions result;
    result.fileId = fileId;
    const auto found = m_files.find(fileId);
    const auto participants = LockParticipants();
    if (found == m_files.end() || !participants)
    {
        return result;
    }
    FileInfoWrapper& file = *found->second;
    if (file.GetOwner() == participants->GetMyParticipantIdentifier())
    {
        result.options = FileInfoOptions::kStopSharing | FileInfoOptions::kOwnFile;
        return result;
    }
    if (!IsFileAccessible(file))
    {
        return result;
    }
    switch (file.GetState())
    {
        case FSFileStateOffered:
            result.options = FileInfoOptions::kDownload;
            break;
        case FSFileStateDownloading:
            result.options = FileInfoOptions::kCancel;
            break;
        case FSFileStateDownloaded:
            if (LocalPathExists(file.GetLocalFilePath()))
            {
                result.options = FileInfoOptions::kOpenCopy | FileInfoOptions::kSaveCopy;
            }
            else
            {
                // The copy was deleted: the file can be downloaded again.
                file.SetState(FSFileStateOffered);
                file.SetLocalPath(std::string());
                result.options = FileInfoOptions::kDownload;
            }
            break;
        default:
            break;
    }
    return result;
}

void DTFileController::StopSharing(std::uint32_t fileId)
{
    if (!GetFileInfoOptions(fileId).Has(FileInfoOptions::kStopSharing))
    {
        return;
    }
    const auto& file = *m_files.at(fileId);
    klhelper::Log(klhelper::LogFormat(L"DT_FC: Stop sharing file %1%") %
                      klhelper::Utf8ToWString(file.GetLocalFilePath()),
                  klhelper::LogLevelInfo);
    if (m_instance)
    {
        m_instance->RemoveFile(file.GetDataTransceiverFileId());
    }
}

void DTFileController::DoStartDownload(std::uint32_t fileId, const std::filesystem::path& folder,
                                       bool overwrite)
{
    if (!GetFileInfoOptions(fileId).Has(FileInfoOptions::kDownload) || !m_instance)
    {
        return;
    }
    FileInfoWrapper& file = *m_files.at(fileId);
    file.SetLocalPath(folder.string());
    // The name is the partner's: escaped for the log lines.
    const std::wstring target =
        klplatform::EscapeControlCharacters(klhelper::Utf8ToWString(file.GetLocalFilePath()));
    if (overwrite)
    {
        klhelper::Log(
            klhelper::LogFormat(L"DT_FC: Start downloading file %1%. Existing file is override.") %
                target,
            klhelper::LogLevelInfo);
    }
    else if (LocalPathExists(file.GetLocalFilePath()))
    {
        klhelper::Log(klhelper::LogFormat(L"DT_FC: Downloading file already exist %1%. Wait for "
                                          L"confirmation to override file.") %
                          target,
                      klhelper::LogLevelInfo);
        NotifyFileInfoEvent(FSFileInfoChanged, fileId);
        NotifyFileInfoEvent(FSFileInfoConfirmOverwrite, fileId);
        return;
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"DT_FC: Start downloading file %1%") % target,
                      klhelper::LogLevelInfo);
    }
    m_instance->RequestFile(file.GetDataTransceiverFileId(),
                            klhelper::Utf8ToWString(folder.string()), kRequestMode);
}

void DTFileController::CancelDownload(std::uint32_t fileId)
{
    if (!GetFileInfoOptions(fileId).Has(FileInfoOptions::kCancel) || !m_instance)
    {
        return;
    }
    const auto& file = *m_files.at(fileId);
    if (file.GetState() != FSFileStateDownloading)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"DT_FC: Cancel downloading file %1%") %
                      klplatform::EscapeControlCharacters(file.GetName()),
                  klhelper::LogLevelInfo);
    m_instance->CancelReception(file.GetDataTransceiverFileId());
}

void DTFileController::ShareFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
    {
        return;
    }
    // The session's file box is made off the main thread and reaches this
    // controller by a posted call; files chosen before that call ran go to
    // the instance taken here instead of being dropped.
    if (!m_instance)
    {
        InitDataTransceiver();
    }
    if (!m_instance)
    {
        // Not made yet at all: the files wait for it (InitDataTransceiver).
        m_pendingShares.insert(m_pendingShares.end(), paths.begin(), paths.end());
        klhelper::Log(klhelper::LogFormat(L"DT_FC: the session has no file box yet, %1% file(s) "
                                          L"shared once it is there") %
                          paths.size(),
                      klhelper::LogLevelInfo);
        return;
    }
    if (!m_instance->IsInitialised())
    {
        m_instance->SendInit(false);
    }
    const auto connectParam = LockConnectParam();
    if (!connectParam)
    {
        return;
    }
    if (GetMaxFileCount() < GetSharedFileCount(static_cast<int>(connectParam->sessionID)) +
                                static_cast<int>(paths.size()))
    {
        NotifyUpdate(Self(), FSUpdateTooManyFiles);
        return;
    }
    for (const std::string& path : paths)
    {
        bool known = false;
        for (const auto& [id, file] : m_files)
        {
            if (std::filesystem::path(file->GetLocalFilePath()).compare(path) == 0)
            {
                known = true;
                break;
            }
        }
        if (!known)
        {
            m_instance->AddFile(klhelper::Utf8ToWString(path), false);
        }
    }
}

std::wstring DTFileController::GetMaxFileSizeText()
{
    if (!m_instance)
    {
        return std::wstring();
    }
    return klhelper::CFileManager::FormatFileSize(m_instance->GetMaxFileSize(), 1, 3, 1024, false);
}

void DTFileController::Clear()
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        return;
    }
    if (mainThread->IsMainThread())
    {
        ClearOnMainThread();
        return;
    }
    const auto self = shared_from_this();
    mainThread->PostAsync([self] { self->ClearOnMainThread(); });
}

void DTFileController::ClearOnMainThread()
{
    m_progress.clear();
    m_boxIds.clear();
    const auto files = std::move(m_files);
    m_files.clear();
    for (const auto& [id, file] : files)
    {
        NotifyFileInfoEvent(FSFileInfoRemoved, id);
    }
}

unsigned DTFileController::HandleFileEvent(const LegacyFileEventObject& event)
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        return 0;
    }
    if (mainThread->IsMainThread())
    {
        HandleFileEventOnMainThread(event);
        return 0;
    }
    const auto self = shared_from_this();
    mainThread->PostAsync([self, event] { self->HandleFileEventOnMainThread(event); });
    return 0;
}

void DTFileController::HandleFileEventOnMainThread(const LegacyFileEventObject& event)
{
    switch (event.GetType())
    {
        case kBoxListArrived:
            SyncFileList(event.GetParticipant(), false);
            break;
        case kBoxLocalListChanged:
            if (const auto participants = LockParticipants())
            {
                SyncFileList(participants->GetMyParticipantIdentifier(), true);
            }
            break;
        case kBoxTransferStarted:
            HandleTransferEvent(TransferStep::Started, event);
            break;
        case kBoxTransferData:
            HandleTransferEvent(TransferStep::Data, event);
            break;
        case kBoxTransferFinished:
            HandleTransferEvent(TransferStep::Finished, event);
            break;
        case kBoxReceptionAborted:
            HandleTransferEvent(TransferStep::Aborted, event);
            break;
        case kBoxWriteFailed:
            FileInfoEventByBoxId(FSFileInfoWriteFailed, event.GetParam2());
            break;
        case kBoxFolderChosen:
            NotifyUpdate(Self(), FSUpdateIsDirectory);
            break;
        case kBoxFileTooLarge:
            NotifyUpdate(Self(), FSUpdateFileTooLarge);
            break;
        case kBoxFileNotFound:
            NotifyUpdate(Self(), FSUpdateFileNotAvailable);
            break;
        case kBoxFileNotAvailable:
            FileInfoEventByBoxId(FSFileInfoNotAvailable, event.GetParam2());
            break;
        default:
            break;
    }
}

std::shared_ptr<FileInfoWrapper> DTFileController::FindByBoxId(
    std::uint32_t dataTransceiverFileId) const
{
    const auto boxId = m_boxIds.find(dataTransceiverFileId);
    if (boxId == m_boxIds.end())
    {
        return nullptr;
    }
    const auto file = m_files.find(boxId->second);
    return file == m_files.end() ? nullptr : file->second;
}

void DTFileController::FileInfoEventByBoxId(FSFileInfoEvent fileEvent,
                                            std::uint32_t dataTransceiverFileId)
{
    if (const auto file = FindByBoxId(dataTransceiverFileId))
    {
        NotifyFileInfoEvent(fileEvent, file->GetId());
    }
}

void DTFileController::SyncFileList(const ParticipantIdentifier& participant, bool local)
{
    if (!LockParticipants() || !m_instance)
    {
        return;
    }
    LegacyFileInfoList box;
    for (const LegacyFileInfo& entry :
         local ? m_instance->GetLocalFileInfos() : m_instance->GetRemoteFileInfos())
    {
        if (OwnedBy(entry.GetOwner(), participant))
        {
            box.push_back(entry);
        }
    }
    std::vector<std::shared_ptr<FileInfoWrapper>> known;
    for (const auto& [id, file] : m_files)
    {
        if (OwnedBy(file->GetOwner(), participant))
        {
            known.push_back(file);
        }
    }
    for (const auto& file : known)
    {
        const auto entry =
            std::find_if(box.begin(), box.end(),
                         [&file](const LegacyFileInfo& candidate)
                         { return candidate.GetId() == file->GetDataTransceiverFileId(); });
        if (entry != box.end())
        {
            UpdateFile(*entry);
            box.erase(entry);
        }
        else
        {
            RemoveFile(file->GetId());
        }
    }
    for (const LegacyFileInfo& entry : box)
    {
        AddFile(entry);
    }
}

void DTFileController::AddFile(const LegacyFileInfo& description)
{
    const auto file = std::make_shared<FileInfoWrapper>(description);
    m_files[file->GetId()] = file;
    m_boxIds[description.GetId()] = file->GetId();
    if (IsFileAccessible(*file))
    {
        NotifyFileAdded(Self(), file->GetId());
    }
}

void DTFileController::UpdateFile(const LegacyFileInfo& description)
{
    if (const auto file = FindByBoxId(description.GetId()))
    {
        file->UpdateFrom(description);
        NotifyFileInfoEvent(FSFileInfoChanged, file->GetId());
    }
}

void DTFileController::RemoveFile(std::uint32_t fileId)
{
    const auto found = m_files.find(fileId);
    const auto participants = LockParticipants();
    if (found == m_files.end() || !participants)
    {
        return;
    }
    const auto& file = *found->second;
    // A copy downloaded here stays listed after its owner withdrew the file.
    if (file.GetOwner() != participants->GetMyParticipantIdentifier() &&
        file.GetState() == FSFileStateDownloaded)
    {
        return;
    }
    m_boxIds.erase(file.GetDataTransceiverFileId());
    m_progress.erase(fileId);
    m_files.erase(found);
    NotifyFileInfoEvent(FSFileInfoRemoved, fileId);
}

void DTFileController::HandleTransferEvent(TransferStep step, const LegacyFileEventObject& event)
{
    const auto file = FindByBoxId(event.GetFileId());
    if (!file)
    {
        return;
    }
    const std::uint32_t fileId = file->GetId();
    switch (step)
    {
        case TransferStep::Started:
            klhelper::Log(
                klhelper::LogFormat(L"DT_FC: Starting fileTransferSession for fileID %1%") %
                    event.GetFileId(),
                klhelper::LogLevelInfo);
            m_progress[fileId] = Progress{event.GetSize(), 0};
            file->SetState(FSFileStateDownloading);
            NotifyFileInfoEvent(FSFileInfoChanged, fileId);
            break;
        case TransferStep::Data:
        {
            const auto progress = m_progress.find(fileId);
            if (progress == m_progress.end())
            {
                m_progress[fileId] = Progress{};
                break;
            }
            const std::uint64_t before = Percent(progress->second.received, progress->second.total);
            progress->second.received += event.GetParam1();
            if (Percent(progress->second.received, progress->second.total) > before)
            {
                NotifyFileInfoEvent(FSFileInfoProgress, fileId);
            }
            break;
        }
        case TransferStep::Finished:
            klhelper::Log(klhelper::LogFormat(L"DT: Finished FileTransferSession for file  %1%") %
                              klplatform::EscapeControlCharacters(event.GetPath()),
                          klhelper::LogLevelInfo);
            file->SetState(FSFileStateDownloaded);
            if (!event.GetPath().empty())
            {
                file->SetLocalPath(klhelper::WStringToUtf8(event.GetPath()));
            }
            m_progress.erase(fileId);
            NotifyFileInfoEvent(FSFileInfoChanged, fileId);
            break;
        case TransferStep::Aborted:
            klhelper::Log(
                klhelper::LogFormat(L"DT_FC: Aborting FileTransferSession for fileId %1%") %
                    event.GetFileId(),
                klhelper::LogLevelInfo);
            file->SetState(FSFileStateOffered);
            m_progress.erase(fileId);
            NotifyFileInfoEvent(FSFileInfoChanged, fileId);
            break;
    }
}

void DTFileController::HandleEvent(klshared::eEventType type,
                                   std::shared_ptr<klshared::CEventProperties> properties)
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread || !properties)
    {
        return;
    }
    if (mainThread->IsMainThread())
    {
        HandleEventOnMainThread(type, properties);
        return;
    }
    const auto self = shared_from_this();
    mainThread->PostAsync([self, type, properties]
                          { self->HandleEventOnMainThread(type, properties); });
}

void DTFileController::HandleEventOnMainThread(
    klshared::eEventType type, const std::shared_ptr<klshared::CEventProperties>& properties)
{
    const auto connectParam = LockConnectParam();
    const auto participants = LockParticipants();
    if (!connectParam || !participants ||
        properties->GetInt(klshared::PROPERTY_SESSION_ID) !=
            static_cast<std::int32_t>(connectParam->sessionID))
    {
        return;
    }
    HandleRuleEvent(type, *properties, participants->GetMyParticipantIdentifier());
}

void DTFileController::NotifyRightsChanged()
{
    NotifyUpdate(Self(), FSUpdateRightsChanged);
}

void DTFileController::StopDownloads()
{
    if (!m_instance)
    {
        return;
    }
    klhelper::Log(L"DT_FC: Download right was removed. Stop receiving files.",
                  klhelper::LogLevelInfo);
    m_instance->StopReceiving();
}

void DTFileController::StopSharingAll()
{
    if (!m_instance)
    {
        return;
    }
    std::set<std::uint32_t> ids;
    for (const LegacyFileInfo& entry : m_instance->GetLocalFileInfos())
    {
        ids.insert(entry.GetId());
    }
    for (const std::uint32_t id : ids)
    {
        m_instance->RemoveFile(id);
    }
}

void DTFileController::RefreshVisibility()
{
    const auto self = Self();
    if (HasFullView())
    {
        for (const auto& [id, file] : m_files)
        {
            NotifyFileAdded(self, id);
        }
        return;
    }
    for (const auto& file : CollectFileInfos(true))
    {
        NotifyFileAdded(self, file->GetId());
    }
    for (const auto& file : CollectFileInfos(false))
    {
        NotifyFileInfoEvent(FSFileInfoRemoved, file->GetId());
    }
}

}  // namespace FileSharing
}  // namespace kldatatransceiver
