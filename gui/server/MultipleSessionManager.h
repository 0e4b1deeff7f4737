#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/threads/ProcessWideInstance.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"
#include "session/IEventHandler.h"
#include "session/connect/ISessionManager.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class CParticipantManager;
class CPseudoSocket;
class CServerClientBase;
}  // namespace klshared

namespace klgui
{

class CClient;
class CServerThreadInfo;

// Carries out the change of direction of a running session (the network
// side keeps the session, its ID and its pseudo socket; the interface
// replaces the session object of one side by one of the other side) and
// answers the questions that look at both sides at once: a session by ID or
// by participant, and broadcasts to every session, outgoing first.
//
// Threads: the service's direction-change command on the link's thread,
// where the incoming object of a change to this side is made; the steps
// that touch sessions' windows and widgets are posted to the main thread
// holding the manager. Events on the raising thread. Each side guards its
// own list; nothing here holds a lock of one side while it asks the other.
class MultipleSessionManager : public klhelper::ProcessWideInstance<MultipleSessionManager>,
                               public klshared::IEventHandler,
                               public klshared::IFindServerClientBase,
                               public klinterprocessbase::IpcCommandHandlerBase,
                               public std::enable_shared_from_this<MultipleSessionManager>
{
public:
    // Which side the session's process is after the change (parameter 5).
    static constexpr std::uint32_t kNowOutgoing = 4;
    static constexpr std::uint32_t kNowIncoming = 2;

    // The process-wide manager, registered at the service link (class 2,
    // type 9, when the link exists) and for event 1015 on first use.
    static std::shared_ptr<MultipleSessionManager> GetInstance();

    bool HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command);
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;
    // The last session of both sides ended (1015): the main window comes
    // back for a session that had a direction.
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // The outgoing session of the ID, else the incoming one, else empty.
    std::shared_ptr<klshared::CServerClientBase> FindServerClientBase(
        std::uint32_t sessionID) override;
    // Every outgoing session, then every incoming one.
    std::vector<std::shared_ptr<klshared::CServerClientBase>> ListServerClientBases() override;
    std::shared_ptr<klshared::CParticipantManager> GetParticipantManagerOfSession(
        std::uint32_t sessionID);
    std::shared_ptr<klshared::CPseudoSocket> GetPseudoSocketOfSession(std::uint32_t sessionID);
    // The socket of the incoming session holding the participant, else of
    // the outgoing one.
    std::shared_ptr<klshared::CPseudoSocket> FindSessionForParticipant(
        const klhelper::ParticipantIdentifier& participant);
    // Every outgoing session, then every incoming one; true.
    bool BroadcastCommand(const klhelper::BCommand& command);
    void StopFileTransfers();
    // The incoming side's sessions with audio or video; the outgoing
    // controller carries no media channels yet.
    void SendCommandToSessionsWithAVChannels(const klhelper::BCommand& command, std::uint32_t mask,
                                             std::uint32_t partnerID);
    std::vector<std::shared_ptr<CServerThreadInfo>> GetSessionsWithAVChannels(std::uint32_t mask,
                                                                              bool onlyMatching);
    bool HasAnySession() const;

    // Nothing to end: the sessions belong to the two sides' managers.
    void StopAll() {}
    // Unregisters the event and lets go of the global.
    void Shutdown();

private:
    void Register();
    void SessionDirectionChange(const std::shared_ptr<klhelper::BCommand>& command);
    void ChangeServerThreadInfoToClient(const std::shared_ptr<klhelper::BCommand>& command,
                                        std::uint32_t sessionID);
    void ChangeClientToServerThreadInfo(const std::shared_ptr<CClient>& client,
                                        const std::shared_ptr<CServerThreadInfo>& session);

    std::once_flag m_registered;
};

}  // namespace klgui
