#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "datatransfer/cloudstorage/CloudFileInfo.h"
#include "datatransfer/cloudstorage/CloudStorageFileDownload.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfoTransceiver.h"
#include "datatransfer/cloudstorage/ICloudStorageAccessManager.h"
#include "datatransfer/filesharing/FileInfoUpdateNotifier.h"
#include "datatransfer/filesharing/FileShareRuleEvents.h"
#include "datatransfer/filesharing/IFileShareController.h"
#include "session/IEventHandler.h"

namespace klshared
{
class CParticipantManager;
}

namespace kldatatransceiver
{
namespace CloudStorage
{

// The file-share controller of one session for files picked from a cloud
// storage. It keeps every cloud file known in the session (its own and
// those the others announced), sends the own list to the others (commands
// 88 and 89), starts and cancels downloads through its download factory
// (each participant fetches a file himself from its download address) and
// reports changes through its notifier. Visibility and options follow the
// same rules as the file-box controller's.
//
// Threads: all state lives on the main thread. Hub events, received lists
// and download events are moved there; their callbacks hold the controller
// weakly. The file-count slot runs on the thread that asks.
class CloudStorageFileController : public FileSharing::IFileShareController,
                                   public FileSharing::FileInfoUpdateNotifier,
                                   public klshared::IEventHandler,
                                   private FileSharing::FileShareRuleEvents,
                                   public std::enable_shared_from_this<CloudStorageFileController>
{
public:
    CloudStorageFileController();
    ~CloudStorageFileController() override;

    // Registers the hub events (1006, 1017, 1018, 1000, 1001), keeps the
    // session, makes the transceiver and answers the file-count signal.
    void Init(const std::weak_ptr<klshared::CConnectParam>& connectParam);
    void InitCloudStorageFileTransceiver();
    // Made first when there is none.
    std::shared_ptr<CloudStorageFileInfoTransceiver> GetCloudStorageFileInfoTransceiver();
    void SetCloudStorageFileDownloadFactory(
        const std::shared_ptr<ICloudStorageFileDownloadFactory>& factory);
    // Stores the manager and calls its Init.
    void SetCloudStorageAccessManager(const std::shared_ptr<ICloudStorageAccessManager>& manager);
    void RequestCloudStorageAuthentications(
        const ICloudStorageAccessManager::TextCallback& callback);
    void SaveCloudStorageAuthentication(const CloudStorageAuthentication& authentication,
                                        const ICloudStorageAccessManager::TextCallback& callback);

    // The files picked in the picker page (their owner is the invalid id).
    void ShareCloudFiles(const CloudFileInfoList& files);
    // Re-announces the files; the widget calls it when it attaches itself.
    void RefreshVisibility() override;

    FileInfoList GetFileInfos() override;
    std::shared_ptr<FileSharing::FSFileInfo> GetFileInfo(std::uint32_t fileId) override;
    std::uint32_t GetProgress(std::uint32_t fileId) override;
    std::wstring GetOwnerName(const klhelper::ParticipantIdentifier& owner) override;
    FileSharing::FileInfoOptions GetFileInfoOptions(std::uint32_t fileId) override;
    void StopSharing(std::uint32_t fileId) override;
    void DoStartDownload(std::uint32_t fileId, const std::filesystem::path& folder,
                         bool overwrite) override;
    void CancelDownload(std::uint32_t fileId) override;
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // A participant's list; moved to the main thread.
    void OnCloudFileInfosReceived(const CloudFileInfoList& files,
                                  const klhelper::ParticipantIdentifier& sender);

private:
    std::shared_ptr<klshared::CParticipantManager> LockParticipants() const;
    klhelper::ParticipantIdentifier OwnId() const;
    bool HasFullView() const;
    bool IsFileAccessible(const CloudStorageFileInfo& file) const;
    FileInfoList CollectFileInfos(bool visible) const;
    CloudStorageFileInfoList GetFilesOfOwner(const klhelper::ParticipantIdentifier& owner) const;
    std::weak_ptr<IFileShareController> Self();

    void AddFile(const std::shared_ptr<CloudStorageFileInfo>& file);
    void RemoveFile(std::uint32_t fileId);
    bool ConnectTransceiver();
    void SendFileInfos();
    void SendFileInfosTo(const klhelper::ParticipantIdentifier& participant);
    void OnDownloadEvent(std::uint32_t fileId, DownloadEvent event);
    void StopDownloads() override;
    void StopSharingAll() override;
    void NotifyRightsChanged() override;
    void RemoveFilesOfParticipant(const klhelper::ParticipantIdentifier& participant);
    void HandleEventOnMainThread(klshared::eEventType type,
                                 const std::shared_ptr<klshared::CEventProperties>& properties);
    void ReceivedOnMainThread(CloudFileInfoList files,
                              const klhelper::ParticipantIdentifier& sender);
    // The received entries whose names are plain file names; each other one
    // is logged.
    static CloudFileInfoList WithPlainNames(const CloudFileInfoList& files);

    std::map<std::uint32_t, std::shared_ptr<CloudStorageFileInfo>> m_files;
    std::map<std::uint32_t, std::shared_ptr<CloudStorageFileDownload>> m_downloads;
    std::shared_ptr<CloudStorageFileInfoTransceiver> m_transceiver;
    std::shared_ptr<ICloudStorageFileDownloadFactory> m_downloadFactory;
    std::shared_ptr<ICloudStorageAccessManager> m_accessManager;
    boost::signals2::scoped_connection m_countConnection;
};

}  // namespace CloudStorage
}  // namespace kldatatransceiver
