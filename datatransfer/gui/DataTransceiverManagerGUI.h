#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/identity/ParticipantIdentifier.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "session/endpoint/IDataTransceiverManagerGUI.h"

namespace klhelper
{
class ISettings;
}
namespace klshared
{
class CParticipantManager;
}
namespace kldatatransceiver
{
namespace FileSharing
{
class IFileInfoUpdateObserver;
}
namespace CloudStorage
{
class ICloudStorageAccessManager;
}
}  // namespace kldatatransceiver

namespace klgui
{

class FileTransferServerLog;

// The data-transceiver manager of one interface session endpoint: the core
// manager plus what only the interface supplies (the features with the
// interface's log drivers, the session options, cloud-storage commands) and
// the questions the session managers ask before they end sessions or quit.
// The client kind serves outgoing sessions, the server kind incoming ones;
// the session endpoint makes its own through the factory that the
// application installs (Create). Threads as the core manager.
class DataTransceiverManagerGUI : public kldatatransceiver::DataTransceiverManager,
                                  public IDataTransceiverManagerGUI
{
public:
    // Feature kind 0 is the classic file transfer.
    static constexpr std::uint32_t kFeatureClassicalFileTransfer = 0;
    // The features every interface session gets: file box, clipboard and
    // classic file transfer (0x04 names nothing).
    static constexpr std::uint32_t kSessionFeatureBits = 0x1D;

    ~DataTransceiverManagerGUI() override;

    // The factory of the session endpoints: the client kind for role 1, the
    // server kind for role 2, none for any other role.
    static std::shared_ptr<DataTransceiverManagerGUI> Create(std::uint32_t role);

    // Creates the features (bits 0x1D), the session options and a new
    // transfer log for the classic file transfer; nothing when the
    // participant manager, the settings or the connection are missing.
    void InitializeSession(std::uint32_t role,
                           const std::shared_ptr<klshared::CParticipantManager>& participantManager,
                           klhelper::ISettings* settings,
                           const std::weak_ptr<klshared::CConnectParam>& connectParam,
                           const std::shared_ptr<klshared::CPseudoSocket>& socket) override;
    // For a remote-control or meeting session: creates the file box's
    // instance when it has none; once the instance has its data-transceiver
    // id, attaches the session's file-share widget to both controllers and
    // has the file-box controller take the instance on the main thread.
    void SetupFileSharing(const std::shared_ptr<klshared::CConnectParam>& connectParam,
                          const std::shared_ptr<klshared::CPseudoSocket>& socket,
                          const std::shared_ptr<CServerClientBaseGUI>& endpoint) override;
    // The file-share widget of the endpoint (FileShareObserverProvider) as
    // observer of both controllers; an observer attached before is attached
    // once.
    void ConnectFileSharingToWidgets(
        const std::shared_ptr<CServerClientBaseGUI>& endpoint) override;
    void ReceivedPartnerInformation(const klhelper::BCommand& command,
                                    const klclientbase::RCAccessControl& access) override;
    void SynchronizeParticipants(const std::vector<klhelper::ParticipantIdentifier>& participants,
                                 const klclientbase::RCAccessControl& access) override;
    // The clipboard feature (4) of the participant.
    void SetClipboardSyncEnabled(const klhelper::ParticipantIdentifier& participant, bool enabled,
                                 const klclientbase::RCAccessControl& access) override;
    void ApplyParticipantAccessControl(const klhelper::ParticipantIdentifier& participant,
                                       const klclientbase::RCAccessControl& access) override;
    void ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ForwardLegacyFileTransferCommand(const std::shared_ptr<klhelper::BCommand>& command,
                                          std::uint32_t side) override;
    // A cloud-file list (88) on the main thread: true when the cloud-storage
    // controller exists and took it.
    bool ProcessCloudStorageCommand(const std::shared_ptr<klhelper::BCommand>& command) override;

    // The file-share widget of a session endpoint: the widget layer lives
    // above this one, so the application installs how it is found.
    using FileShareObserverProvider =
        std::function<std::shared_ptr<kldatatransceiver::FileSharing::IFileInfoUpdateObserver>(
            const std::shared_ptr<CServerClientBaseGUI>&)>;
    static void SetFileShareObserverProvider(const FileShareObserverProvider& provider);
    // Makes the access manager of the cloud-storage authentications that
    // SetupFileSharing gives each session's cloud-storage controller (none
    // while no maker is installed).
    using CloudStorageAccessManagerMaker = std::function<
        std::shared_ptr<kldatatransceiver::CloudStorage::ICloudStorageAccessManager>()>;
    static void SetCloudStorageAccessManagerMaker(const CloudStorageAccessManagerMaker& maker);

    bool IsFeatureRunning(std::uint32_t kind,
                          const klhelper::ParticipantIdentifier& participant) const override = 0;

    // The transfer log of the last InitializeSession that made a classic
    // file transfer; none before.
    std::shared_ptr<FileTransferServerLog> GetTransferLog() const;

private:
    // Whether the session's participant manager has completed its
    // synchronisation (a session without one counts as synchronised).
    bool AreParticipantsSynchronised() const;
    static std::shared_ptr<kldatatransceiver::FileSharing::IFileInfoUpdateObserver>
    FileShareObserver(const std::shared_ptr<CServerClientBaseGUI>& endpoint);

    mutable std::mutex m_transferLogMutex;
    std::shared_ptr<FileTransferServerLog> m_TransferLog;
};

// The client of an outgoing session: its transfers are the file-transfer
// window's, so it never reports one.
class DataTransceiverManagerGUI_Client : public DataTransceiverManagerGUI
{
public:
    bool IsFeatureRunning(std::uint32_t, const klhelper::ParticipantIdentifier&) const override
    {
        return false;
    }
    bool IsTransferRunning(const klhelper::ParticipantIdentifier&) const override { return false; }
    void StopTransfers(bool) override {}
};

// The served side of an incoming session: its classic file-transfer server
// threads are its transfers.
class DataTransceiverManagerGUI_Server : public DataTransceiverManagerGUI
{
public:
    bool IsFeatureRunning(std::uint32_t kind,
                          const klhelper::ParticipantIdentifier& participant) const override;
    bool IsTransferRunning(const klhelper::ParticipantIdentifier& participant) const override;
    void StopTransfers(bool sessionEnds) override;
};

}  // namespace klgui
