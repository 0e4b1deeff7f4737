#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/threads/ProcessWideInstance.h"
#include "gui/server/ipc/IncomingSessionCommandHandlers.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"
#include "session/IEventHandler.h"
#include "session/connect/ISessionManager.h"
#include "session/endpoint/SessionMediaRouting.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class CPseudoSocket;
}

namespace klgui
{

class CServerClientBaseGUI;
class IKLWidget;
class CServerThreadInfo;
class CSendFileModuleConnector;

// The process-wide registry and factory of incoming sessions: the service
// announces each incoming session with its session information (class 2,
// type 5) and the manager makes one session object per session ID, keeps
// it, answers the lookups of the rest of the interface, broadcasts to the
// sessions and ends them. Conference information (class 2, type 21) waits
// for the next session information of its session.
//
// Threads: the service's commands arrive on the link's thread one after
// another, events on the raising thread, lookups from the main thread and
// the session threads. The session map is under a shared mutex (lookups,
// iterations and broadcasts shared, inserts and removals exclusive); the
// conference store under a plain mutex; the two are never held together,
// and no session is destroyed, created or called back with either held,
// except the sends of a broadcast (under the shared lock). Ending sessions
// copies the map first, because ending takes the exclusive lock.
class SessionManagerServer : public klhelper::ProcessWideInstance<SessionManagerServer>,
                             public klshared::ISessionManager,
                             public klshared::IEventHandler,
                             public klinterprocessbase::IpcCommandHandlerBase,
                             public std::enable_shared_from_this<SessionManagerServer>
{
public:
    using SessionPtr = std::shared_ptr<CServerThreadInfo>;

    // Send flags of the broadcasts.
    static constexpr std::uint32_t kBroadcastFlags = kAllSessionsChannelFlags;
    static constexpr std::uint32_t kPartnerDestination = kSessionPartnerDestination;
    // What goes to the service.
    static constexpr std::uint32_t kServiceMask = 4;
    static constexpr std::uint32_t kSessionClosedMask = 5;

    // The process-wide manager, registered at the service link (class 2,
    // types 5 and 21, when the link exists) and the event hub (1013, 1041)
    // on first use.
    static std::shared_ptr<SessionManagerServer> GetInstance();

    SessionManagerServer();
    ~SessionManagerServer() override;

    // --- The service's commands.
    bool HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command);
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // --- Lookups.
    std::shared_ptr<klshared::CServerClientBase> FindServerClientBase(
        std::uint32_t sessionID) override;
    SessionPtr FindServerThreadInfo(std::uint32_t sessionID) const;
    // Exact, case-sensitive comparison with the partner-ID text.
    SessionPtr FindServerThreadInfoByPartnerId(const std::wstring& partnerID) const;
    SessionPtr FindMeetingSession() const;
    SessionPtr GetFirstServerThreadInfo() const;
    std::vector<SessionPtr> GetAllServerThreadInfos() const;
    bool HasSessions() const;
    bool IsFileTransferRunning() const;
    bool HasSessionWithPartnerCode() const;
    std::shared_ptr<klshared::CPseudoSocket> FindSocketForParticipant(
        const klhelper::ParticipantIdentifier& participant) const;
    std::shared_ptr<klshared::CServerClientBase> GetMeetingSession() override { return nullptr; }

    // A remote-support connection over an existing pseudo socket; 1 when a
    // session was made. This build has no remote-support session class yet:
    // every mode is refused (0, logged).
    void AddSession() override;
    int AddSession(const std::shared_ptr<klshared::CPseudoSocket>& socket,
                   const std::shared_ptr<klshared::CConnectParam>& param);

    // --- Changes of the map.
    void InsertSession(std::uint32_t sessionID, const SessionPtr& session);
    // True while other sessions remain.
    bool RemoveSession(std::uint32_t sessionID);
    // Ends every session with the reason, the service told of each.
    void RemoveAllServerThreads(int reason);
    // Ends one session: the partner told while its socket is open, the
    // widgets detached, the map entry removed, and, unless it was handed
    // over, the service told (class 2, type 4).
    void EndServerThread(std::uint32_t sessionID, bool handedOver, int reason);
    // The session lives on the other side now: taken out quietly.
    void SessionTerminatedOnDirectionOrPresenterChange(std::uint32_t sessionID);
    // Ends every session of the manager (the shutdown of the interface).
    void StopAll();
    // Unregisters the events and drops the sessions; the global goes.
    void Shutdown();

    // --- Widgets.
    // Every connection-mode bit (CServerThreadInfo::GetSessionKindBit):
    // attaches every incoming session, also those of a mode without a bit.
    static constexpr int kAllSessionKinds = -1;
    // Attaches the widget to every incoming session it does not hold yet
    // whose connection-mode bit is in the mask (1 meeting, 2 remote control,
    // 4 file transfer, 8 VPN); `replaced`, when alive, leaves the widget
    // first. The sessions are copied under the map's shared lock and the
    // widget is called after it is released, so its hooks may come back
    // into the manager. Any thread.
    void AttachWidget(const std::shared_ptr<IKLWidget>& widget, int mask,
                      const std::weak_ptr<CServerClientBaseGUI>& replaced = {});

    // --- Broadcasts.
    void SetSocketParameterForAll(std::uint32_t key, std::int64_t value);
    bool BroadcastCommand(const klhelper::BCommand& command);
    bool SendCommandToAll(const klhelper::BCommand& command);
    // Sessions whose active audio/video channels share a bit with the mask;
    // with `partnerID` not 0 only that partner's session. Send flags 192
    // for the audio mask alone (1), else 64.
    void SendCommandToSessionsWithAVChannels(const klhelper::BCommand& command, std::uint32_t mask,
                                             std::uint32_t partnerID);
    bool HasSessionWithAVChannels(std::uint32_t mask) const;
    // Every session when `onlyMatching` is false.
    std::vector<SessionPtr> GetSessionsWithAVChannels(std::uint32_t mask, bool onlyMatching) const;
    // Ends the sessions' running file transfers and tells the service;
    // `sessionEnds` when the sessions end right after (their partners then
    // hear no end of the file transfer of its own).
    void StopFileTransfers(bool sessionEnds);

    int GetRemovals() const { return m_removals; }
    int GetLastRemovalReason() const { return m_lastReason; }

private:
    void HandleSessionInformation(const klhelper::BCommand& command);
    void StoreConferenceInformation(const std::shared_ptr<klhelper::BCommand>& command);
    SessionPtr CreateSession(std::uint32_t sessionID, const klhelper::BCommand& command);
    void DeliverConferenceInformation(const SessionPtr& session);
    void OnParticipantManagerSynchronized(std::uint32_t sessionID);
    void Register();

    mutable std::shared_mutex m_mapMutex;
    std::map<std::int32_t, SessionPtr> m_sessions;
    // The send-file connectors of the remote-support sessions (mode 10).
    std::map<std::uint32_t, std::shared_ptr<CSendFileModuleConnector>> m_sendFileConnectors;
    std::mutex m_conferenceMutex;
    std::map<std::int32_t, std::shared_ptr<klhelper::BCommand>> m_conferenceInfo;
    std::once_flag m_registered;
    // The link handlers of the incoming sessions' own commands, made with
    // the registration.
    IncomingSessionCommandHandlers m_commandHandlers;

    std::atomic<int> m_removals{0};
    std::atomic<int> m_lastReason{-1};
};

}  // namespace klgui
