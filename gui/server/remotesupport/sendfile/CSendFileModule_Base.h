#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "datatransfer/filesharing/LegacyFileShareEventDispatcher.h"
#include "gui/server/remotesupport/CAutoDownloadManager.h"
#include "gui/server/remotesupport/RSModule.h"
#include "gui/server/remotesupport/RemoteSupportEnvironment.h"
#include "gui/server/remotesupport/sendfile/ISendFileModuleUIReceiver.h"

namespace klgui
{
class GuiTimer;
}
namespace kldatatransceiver
{
class DataTransceiverInstanceSendFile;
class DataTransceiverSendFile;
}  // namespace kldatatransceiver
namespace klshared
{
class CPseudoSocket;
}

namespace klremotesupport
{

// Why the send-file module ended.
enum class SendFileShutdownReason : std::uint32_t
{
    None = 0,
    StoppedByModuleManager = 1,
    NoActivity = 2,
    AutomaticAfterTransfer = 3
};

// The send-file module's own state; each operation answers whether the
// change happened. Any thread.
class CSendFileOperationalState
{
public:
    enum State : std::uint32_t
    {
        Idle = 0,
        TransferInProgress = 1,
        Aborting = 2,
        Aborted = 3,
        ShutDown = 4
    };

    bool TryStartTransfer();
    bool TryAbort();
    void SetAborted();
    bool TryShutdown();
    bool IsTransferInProgress() const { return Get() == TransferInProgress; }
    bool IsAborted() const { return Get() == Aborted; }
    bool IsShutDown() const { return Get() == ShutDown; }
    State Get() const;

private:
    mutable std::recursive_mutex m_mutex;
    State m_state = Idle;
};

// The mechanics of the send-file module (type 16) of a remote-support
// session: it binds the session's data-transceiver send-file instance,
// passes the partner's data-transceiver commands (61 to 63) to it, turns
// the instance's file events into the download registry, the interface's
// status, errors and the next step, and ends itself when its work is done,
// after 30 seconds without activity in an automated send-file session, on
// the user's abort or when the module manager stops it. The concrete
// module (CSendFileModule_Server) handles the offered files.
//
// Threads: session commands on the session's receive thread, file events
// on the instance's threads, timers, aborts and teardowns on the I/O
// thread (as the environment runs them). Flags are atomics; the registry,
// the operational state and the partner name guard themselves; no mutex
// of the module is held while it calls the receiver or the instance.
// Every posted or timed call holds the module.
class CSendFileModule_Base : public RSModule,
                             public kldatatransceiver::LegacyFileShareEventDispatcher
{
public:
    static constexpr int kStatusIntervalMs = 1000;
    static constexpr int kShutdownCheckIntervalMs = 30000;
    static constexpr std::uint32_t kMiscStream = 15;

    CSendFileModule_Base(std::uint32_t flagsLow, std::uint32_t flagsHigh,
                         const std::weak_ptr<RSModuleManager_Base>& manager,
                         RemoteSupportEnvironment environment);
    ~CSendFileModule_Base() override;

    // The module holds the receiver weakly: it never keeps the interface.
    void SetReceiver(std::weak_ptr<ISendFileModuleUIReceiver> receiver);
    std::shared_ptr<ISendFileModuleUIReceiver> GetReceiver() const;
    // Aborts the transfer on the I/O thread; returns at once.
    virtual void Abort();
    std::wstring GetPartnerName() const;

    bool ProcessSessionCommand(const std::shared_ptr<klhelper::BCommand>& command,
                               const std::shared_ptr<CRemoteSupportSession>& session) override;

    // What the instance calls with each file event.
    unsigned FileEventCallback(const kldatatransceiver::LegacyFileEventObject& event);

    CSendFileOperationalState::State GetOperationalState() const { return m_operational.Get(); }
    SendFileShutdownReason GetShutdownReason() const
    {
        return static_cast<SendFileShutdownReason>(m_shutdownReason.load());
    }
    const CAutoDownloadManager& GetDownloads() const { return m_downloads; }

protected:
    bool init(const std::shared_ptr<CRemoteSupportSession>& session) override;
    bool OnStarted(const std::shared_ptr<CRemoteSupportSession>& session) override;
    bool stop(const std::shared_ptr<CRemoteSupportSession>& session) override;

    virtual bool CreateDataTransceiver(const std::shared_ptr<CRemoteSupportSession>& session) = 0;
    virtual bool InitPartnerName(const std::shared_ptr<CRemoteSupportSession>& session) = 0;
    virtual bool Received_ProcessFileChunkCommand(
        const std::shared_ptr<klhelper::BCommand>& command) = 0;
    virtual bool SendFinishedNotification() = 0;
    virtual void ProcessFileInfos() = 0;
    virtual bool IsFinished() = 0;
    virtual bool ContinueOrShutdown() = 0;
    virtual bool GetStatusInfo(SendFileStatus& status, bool final) = 0;

    bool CreateDataTransceiverLocal(const std::shared_ptr<CRemoteSupportSession>& session);
    bool CreateDataTransceiverRemote(const std::shared_ptr<CRemoteSupportSession>& session,
                                     std::uint32_t remoteID);
    std::shared_ptr<kldatatransceiver::DataTransceiverInstanceSendFile> GetInstance() const;

    void NotifyReceiver(bool final);
    void DisplayError(const std::wstring& text);
    void DisplayErrorId(const wchar_t* stringId);
    void DisplayErrorFormatted(const wchar_t* stringId, const std::wstring& argument);
    void RemoveFile(std::uint32_t id);
    void ShutdownSession();
    bool SendSessionTeardown();
    bool IsTransmitting() const;
    bool CanShutdown();
    void StartShutdownVerificationTimer();
    void StopShutdownVerificationTimer();
    void SetPartnerName(const std::wstring& name);
    void SetShutdownReason(SendFileShutdownReason reason)
    {
        m_shutdownReason = static_cast<std::uint32_t>(reason);
    }

    // The dispatcher's handlers (type 12 is the concrete module's).
    unsigned OnUnraisedType1(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnRemoteFileListArrived(
        const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnLocalFileListChanged(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnTransferStarted(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnTransferProgress(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnTransferFinished(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnReceptionAborted(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnFileAccessEnded(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnCachedStreamReset(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnFileNotSent(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnFileNotAvailable(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnUnraisedType6(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnLastBlockSent(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnUnraisedType8(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnType10(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnReceivedFileNotWritten(
        const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnFolderChosen(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnFileTooLarge(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnAccessDenied(const kldatatransceiver::LegacyFileEventObject& event) override;
    unsigned OnChosenFileNotAvailable(
        const kldatatransceiver::LegacyFileEventObject& event) override;

    const RemoteSupportEnvironment m_environment;
    CAutoDownloadManager m_downloads;
    CSendFileOperationalState m_operational;

private:
    struct Resources
    {
        std::shared_ptr<kldatatransceiver::DataTransceiverSendFile> feature;
        std::shared_ptr<klshared::CPseudoSocket> socket;
    };
    bool GetDataTransceiverAndSocket(const std::shared_ptr<CRemoteSupportSession>& session,
                                     Resources& resources);
    bool CreateInstanceFor(const std::shared_ptr<CRemoteSupportSession>& session,
                           const wchar_t* caller, Resources& resources);
    bool DataTransceiverCreatedCallback(const std::shared_ptr<CRemoteSupportSession>& session);
    bool Received_DataTransceiverInitFromRemote(
        const klhelper::BCommand& command, const std::shared_ptr<CRemoteSupportSession>& session);
    bool ProcessFileInfoCommand(const std::shared_ptr<klhelper::BCommand>& command);
    void ReplicateAndSortFileInfos();
    void FileTransferSessionStarted(const kldatatransceiver::LegacyFileEventObject& event);
    void FileTransferReset(const kldatatransceiver::LegacyFileEventObject& event);
    void AbortInternal();
    void ShutdownVerificationTimerCallback();
    void StartStatusTimer();
    void StopTimers();
    std::shared_ptr<CSendFileModule_Base> SharedSelf();

    mutable std::mutex m_instanceMutex;
    std::shared_ptr<kldatatransceiver::DataTransceiverInstanceSendFile> m_instance;
    mutable std::mutex m_receiverMutex;
    std::weak_ptr<ISendFileModuleUIReceiver> m_receiver;
    std::atomic<bool> m_automated{false};
    mutable std::recursive_mutex m_nameMutex;
    std::wstring m_partnerName;
    std::atomic<bool> m_activity{false};
    std::atomic<std::uint32_t> m_shutdownReason{0};
    std::atomic<bool> m_finalStatusSent{false};
    std::atomic<bool> m_statusUpdateDue{true};
    std::mutex m_timerMutex;
    std::unique_ptr<klgui::GuiTimer> m_shutdownTimer;
    std::unique_ptr<klgui::GuiTimer> m_statusTimer;
};

}  // namespace klremotesupport
