#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "datatransfer/filesharing/FileInfoUpdateNotifier.h"
#include "datatransfer/filesharing/FileInfoWrapper.h"
#include "datatransfer/filesharing/FileShareRuleEvents.h"
#include "datatransfer/filesharing/IFileShareController.h"
#include "session/IEventHandler.h"

namespace klshared
{
class CParticipantManager;
}

namespace kldatatransceiver
{

class DataTransceiverManager;
class IDataTransceiverInstanceFileBox;
class LegacyFileEventObject;

namespace FileSharing
{

// The file-share controller of one session for files on the participants'
// own disks. It keeps one record per file any participant offers through the
// file box, decides what the local participant may see and do, starts,
// follows and cancels downloads, and turns the file box's events and the
// session's rights changes into the change signals of its notifier.
//
// Visibility: a file is visible when it is downloaded here, when the
// meeting lets everyone see all files (right 2), when the local participant
// is an organizer, or when the file's owner is the local participant or an
// organizer.
//
// Threads: all state lives on the main thread. The file box's events, the
// hub's events and Clear arrive on other threads and are posted to the main
// thread, holding the controller until they ran; the other operations are
// called on the main thread. The file-count slot runs on any thread and
// reads only the instance and the connect parameters.
class DTFileController : public IFileShareController,
                         public FileInfoUpdateNotifier,
                         public klshared::IEventHandler,
                         private FileShareRuleEvents,
                         public std::enable_shared_from_this<DTFileController>
{
public:
    explicit DTFileController(const std::weak_ptr<DataTransceiverManager>& manager);
    ~DTFileController() override;

    // Registers the hub events (1006, 1017, 1018), keeps the session and
    // answers the file-count signal for it.
    void Init(const std::weak_ptr<klshared::CConnectParam>& connectParam);
    // Main thread: takes the file box's instance when it is new (another
    // data-transceiver id) and has it send its Init command.
    void InitDataTransceiver();

    FileInfoList GetFileInfos() override;
    std::shared_ptr<FSFileInfo> GetFileInfo(std::uint32_t fileId) override;
    std::uint32_t GetProgress(std::uint32_t fileId) override;
    std::wstring GetOwnerName(const klhelper::ParticipantIdentifier& owner) override;
    FileInfoOptions GetFileInfoOptions(std::uint32_t fileId) override;
    void StopSharing(std::uint32_t fileId) override;
    void DoStartDownload(std::uint32_t fileId, const std::filesystem::path& folder,
                         bool overwrite) override;
    void CancelDownload(std::uint32_t fileId) override;
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // The widget's chosen local files (UTF-8 paths).
    void ShareFiles(const std::vector<std::string>& paths);
    // The file box's maximum, formatted for the message of update event 5.
    std::wstring GetMaxFileSizeText();
    // Drops every record, raising file-info event 1 for each; posts itself
    // to the main thread when called elsewhere.
    void Clear();
    // The instance's file-event callback; answers 0.
    unsigned HandleFileEvent(const LegacyFileEventObject& event);

private:
    struct Progress
    {
        std::uint64_t total = 0;
        std::uint64_t received = 0;
    };
    enum class TransferStep
    {
        Started,
        Data,
        Finished,
        Aborted,
    };

    std::shared_ptr<klshared::CParticipantManager> LockParticipants() const;
    bool HasFullView() const;
    bool IsFileAccessible(const FileInfoWrapper& file) const;
    FileInfoList CollectFileInfos(bool visible) const;
    std::shared_ptr<FileInfoWrapper> FindByBoxId(std::uint32_t dataTransceiverFileId) const;
    std::weak_ptr<IFileShareController> Self();

    void HandleFileEventOnMainThread(const LegacyFileEventObject& event);
    void HandleEventOnMainThread(klshared::eEventType type,
                                 const std::shared_ptr<klshared::CEventProperties>& properties);
    void ClearOnMainThread();
    void SyncFileList(const klhelper::ParticipantIdentifier& participant, bool local);
    void AddFile(const LegacyFileInfo& description);
    void UpdateFile(const LegacyFileInfo& description);
    void RemoveFile(std::uint32_t fileId);
    void HandleTransferEvent(TransferStep step, const LegacyFileEventObject& event);
    void FileInfoEventByBoxId(FSFileInfoEvent fileEvent, std::uint32_t dataTransceiverFileId);
    void StopDownloads() override;
    void StopSharingAll() override;
    void NotifyRightsChanged() override;
    void RefreshVisibility() override;

    const std::weak_ptr<DataTransceiverManager> m_manager;
    std::map<std::uint32_t, std::shared_ptr<FileInfoWrapper>> m_files;
    std::map<std::uint32_t, Progress> m_progress;
    std::map<std::uint32_t, std::uint32_t> m_boxIds;
    // Replaced on the main thread; the count slot reads it on any thread.
    std::shared_ptr<IDataTransceiverInstanceFileBox> m_instance;
    mutable std::mutex m_instanceMutex;
    // Files chosen before the session had its file box (main thread).
    std::vector<std::string> m_pendingShares;
    boost::signals2::scoped_connection m_countConnection;
};

}  // namespace FileSharing
}  // namespace kldatatransceiver
