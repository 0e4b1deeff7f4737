#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/server/remotesupport/CStatefullSession.h"
#include "gui/server/remotesupport/RSPendingRequests.h"
#include "gui/server/remotesupport/RemoteSupportEnvironment.h"
#include "session/endpoint/CConnectionHandler.h"
#include "session/participants/CParticipantManager.h"
#include "settings/records/RCAccessControl.h"

namespace klgui
{
class GuiTimer;
}
namespace klhelper
{
class BCommand;
struct DataStream;
}  // namespace klhelper
namespace kldatatransceiver
{
class DataTransceiverManager;
}

namespace klremotesupport
{

class IRSModuleFactory;
class RSModuleManager_Base;

// The interface's side of a remote-support session (connection mode 10):
// the class-12 protocol with the partner over ten session streams of its
// own, the way through setup, running, teardown and end with three
// watchdogs, the exchange of access controls, and the hand-over of module
// commands to the session's module manager. The concrete session of the
// supported side adds the set-up handshake (CSessionIncomingRemoteSupport).
//
// Threads: commands arrive on the thread that delivers the pseudo socket's
// commands, watchdogs on the timer source's thread, the participant
// manager's signals on the thread that raises them. The state values, the
// pending requests and the stream tables each have their own mutex, and no
// two are held at once; nothing is sent or called back under the
// stream-table mutex except the cached commands of a stream that became
// known. Always owned by a shared pointer; timers, slots and answers hold
// it weakly or for the time of their call.
class CRemoteSupportSession : public klshared::CConnectionHandler,
                              public CStatefullSession,
                              public std::enable_shared_from_this<CRemoteSupportSession>
{
public:
    static constexpr std::uint32_t kMainStreamType = 14;
    static constexpr std::uint32_t kMiscStreamType = 15;
    static constexpr std::uint32_t kFirstStreamType = 14;
    static constexpr std::uint32_t kLastStreamType = 23;
    // Negotiated flags.
    static constexpr std::uint64_t kFlagVersion2 = 2;
    static constexpr std::uint64_t kFlagAccessByValue = 8;
    static constexpr std::uint64_t kFlagEditionCode = 16;
    // Watchdog intervals in milliseconds.
    static constexpr int kSetupTimeoutMs = 10000;
    static constexpr int kTeardownTimeoutMs = 10000;
    static constexpr int kSessionEndTimeoutMs = 3000;

    ~CRemoteSupportSession() override;

    // --- Receiving.

    // The pseudo socket has news: when it closed, the session ends.
    void NewSocketData();
    // A command the pseudo socket delivered; true when the session takes
    // it (class 12, and the data-transceiver commands of its modules).
    bool TakeSocketCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // Dispatches by class: 12 the protocol, 4 the modules' session commands.
    void Dispatch(const std::shared_ptr<klhelper::BCommand>& command);
    virtual bool ProcessRSCommand(const std::shared_ptr<klhelper::BCommand>& command);
    void ProcessKLCommand(const std::shared_ptr<klhelper::BCommand>& command);
    bool ForwardToModuleManager(const std::shared_ptr<klhelper::BCommand>& command,
                                std::uint32_t stateMask);
    virtual std::shared_ptr<RSModuleManager_Base> GetModuleManager() const = 0;

    // --- State.

    // The previous state; the change raises event 1041.
    std::uint32_t setState(std::uint32_t state);
    void SendSessionTeardown();
    virtual bool TeardownSession();
    virtual bool DestroySession();

    // --- Sending.

    void SendCommandOnStream(klhelper::BCommand& command, std::uint32_t streamType);
    // As SendCommandOnStream, and the teardown waits for its answer.
    void SendRequestOnStream(klhelper::BCommand& command, std::uint32_t streamType);
    void SendBCommand(klhelper::BCommand& command, std::uint32_t streamID);
    // The stream's ID; while it is not known the command is cached and
    // sent once the partner subscribes the stream.
    bool GetStreamIDForStreamTypeWithCaching(std::uint32_t streamType, std::uint32_t& streamID,
                                             const klhelper::BCommand& command);
    bool IsStreamRegistered(std::uint32_t streamType) const;

    // --- Access controls.

    void SendAccessControls(bool expectAnswer);
    bool ApplyRemoteAccessControls(const klhelper::BCommand& command);
    const klclientbase::RCAccessControl& GetEffectiveAccessControls() const
    {
        return m_effectiveAccess;
    }

    // --- Streams.

    void CreateModuleStream(std::uint32_t streamType);
    void ConnectStreamSignals();
    void StreamRegisteredCallback(const klhelper::BCommand& answer, int result);
    virtual void NewStream(const klhelper::DataStream& stream);
    virtual void RemoteSupportStreamSubscribed(const klhelper::DataStream& stream,
                                               const klhelper::ParticipantIdentifier& subscriber,
                                               bool subscribed);

    // --- Watchdogs.

    void StartSetupTimeoutTimer();
    void StartTeardownTimeoutTimer();
    void StartSessionEndTimeout();
    void TimerCallbackSessionSetup();
    void TimerCallbackSessionTeardown();
    void TimerCallbackSessionEnd();

    std::uint64_t GetNegotiatedFlags() const { return m_negotiatedFlags; }
    std::uint32_t GetNegotiatedVersion() const { return m_negotiatedVersion; }
    std::shared_ptr<kldatatransceiver::DataTransceiverManager> GetDataTransceiverManager() const
    {
        return m_dataTransceiverManager;
    }
    const std::shared_ptr<IRSModuleFactory>& GetModuleFactory() const { return m_moduleFactory; }
    const RemoteSupportEnvironment& GetEnvironment() const { return m_environment; }
    // The partner's capability value of its login (bits 8 to 17 name
    // module types).
    std::uint64_t GetPartnerCapabilities() const;

protected:
    CRemoteSupportSession(const std::shared_ptr<klshared::CPseudoSocket>& socket,
                          const std::shared_ptr<klshared::CConnectParam>& connectParam,
                          std::shared_ptr<IRSModuleFactory> moduleFactory,
                          RemoteSupportEnvironment environment);

    // Sends a command as it is, without a stream ID.
    bool SendRaw(klhelper::BCommand& command);

    klclientbase::RCAccessControl m_localAccess;
    klclientbase::RCAccessControl m_partnerAccess;
    klclientbase::RCAccessControl m_effectiveAccess;
    std::uint32_t m_negotiatedVersion = 0;
    std::uint64_t m_negotiatedFlags = 0;
    bool m_modulesDiscovered = false;
    bool m_accessControlsApplied = false;

private:
    enum Watchdog
    {
        WatchdogSetup = 0,
        WatchdogTeardown = 1,
        WatchdogSessionEnd = 2
    };
    struct StreamMetaData
    {
        std::uint32_t streamID = 0;
        bool registrationPending = false;
        std::vector<klhelper::BCommand> cached;
    };

    void OnStateChanged(std::uint32_t state);
    // Whether the state is one of the mask; logs the caller's wrong-state
    // line when not.
    bool IsInStates(std::uint32_t states, const wchar_t* caller,
                    const wchar_t* wrong = L"wrong state") const;
    void RemovePendingCommand(const klhelper::BCommand& command);
    bool TrySessionTeardown();
    bool Received_SessionTeardown();
    bool Received_SessionEnd();
    void SendSessionTeardownResponse();
    void SendSessionEnd();
    void StartWatchdog(Watchdog which, int milliseconds, void (CRemoteSupportSession::*callback)());
    void StopWatchdog(Watchdog which);
    void RegisterStream(std::uint32_t streamType);

    const RemoteSupportEnvironment m_environment;
    const std::shared_ptr<kldatatransceiver::DataTransceiverManager> m_dataTransceiverManager;
    const std::shared_ptr<IRSModuleFactory> m_moduleFactory;
    RSPendingRequests m_pending;
    std::mutex m_watchdogMutex;
    std::unique_ptr<klgui::GuiTimer> m_watchdogs[3];
    mutable std::mutex m_streamMutex;
    std::map<std::uint32_t, StreamMetaData> m_streamMetaData;
    std::map<std::uint32_t, klshared::CParticipantManager::StreamProperties> m_streamProperties;
};

}  // namespace klremotesupport
