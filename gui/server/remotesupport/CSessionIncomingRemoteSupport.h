#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "core/wire/BCommand.h"
#include "gui/server/remotesupport/CRemoteSupportSession.h"

namespace klremotesupport
{

class RSModuleManager_Server;

// The remote-support session of the supported side: a supporter connected
// to this computer in connection mode 10. Adds the set-up handshake to the
// session: protocol version and flags (versions 1 and 2), this side's
// modules, the access-control exchange, device information, setup
// complete, and the answers to the partner's confirmation requests.
//
// Threads: as CRemoteSupportSession. The deferred session answer is written
// on the command thread and read on the participant manager's thread,
// under its own mutex.
class CSessionIncomingRemoteSupport : public CRemoteSupportSession
{
public:
    static constexpr std::uint32_t kHighestVersion = 2;
    static constexpr std::uint32_t kNoEditionCode = 6;

    // Constructs the session with its watchdog running and its module
    // manager bound; the caller registers it, starts the participant
    // manager, connects the stream signals and creates stream 14.
    static std::shared_ptr<CSessionIncomingRemoteSupport> Create(
        const std::shared_ptr<klshared::CPseudoSocket>& socket,
        const std::shared_ptr<klshared::CConnectParam>& connectParam,
        const std::shared_ptr<IRSModuleFactory>& moduleFactory,
        RemoteSupportEnvironment environment = {});

    // The code this side reports to a partner that negotiated flag 16.
    static std::uint32_t EditionCode();

    std::shared_ptr<RSModuleManager_Base> GetModuleManager() const override;
    bool ProcessRSCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    bool DestroySession() override;
    void RemoteSupportStreamSubscribed(const klhelper::DataStream& stream,
                                       const klhelper::ParticipantIdentifier& subscriber,
                                       bool subscribed) override;

    std::optional<std::chrono::system_clock::time_point> GetSessionStartTime() const;

private:
    CSessionIncomingRemoteSupport(const std::shared_ptr<klshared::CPseudoSocket>& socket,
                                  const std::shared_ptr<klshared::CConnectParam>& connectParam,
                                  const std::shared_ptr<IRSModuleFactory>& moduleFactory,
                                  RemoteSupportEnvironment environment);

    void Received_RequestSession(const klhelper::BCommand& command);
    bool Received_DiscoverModules(const std::shared_ptr<klhelper::BCommand>& command);
    void Received_SendAccessControls(const klhelper::BCommand& command);
    bool Received_SetupCompleteResponse(const klhelper::BCommand& command);
    void Received_AskForConfirmation(const klhelper::BCommand& command);
    void AnswerConfirmation(const klhelper::BCommand& answerBase, bool granted);
    void SendDeviceInfo();
    bool TrySendSetupComplete();

    const std::shared_ptr<RSModuleManager_Server> m_moduleManager;
    mutable std::mutex m_mutex;
    std::optional<std::chrono::system_clock::time_point> m_startTime;
    klhelper::BCommand m_deferredResponse;
    bool m_deferred = false;
};

}  // namespace klremotesupport
