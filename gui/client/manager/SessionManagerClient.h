#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "core/threads/ProcessWideInstance.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"
#include "session/IEventHandler.h"
#include "session/connect/ISessionManager.h"

namespace klclientbase
{
class CGUIStateBeacon;
}

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klshared
{
class CConnectParam;
class CPseudoSocket;
}  // namespace klshared

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klgui
{

class CClient;
class IpcClientCommandHandler;
class IpcSessionEndMessageHandler;
class ServerClientBaseCommandDispatcher;
class ServerClientBaseGuiCommandHandler;
struct SessionHandlerEnvironment;

// The process-wide manager of the outgoing sessions: starts the login client
// of every outgoing connection, keeps it in the login registry, hands a
// successful login on to the session controller and buffers what the network
// side sends for a session before its controller exists.
//
// Threads: Connect and StartLogin run on the caller's thread (normally the
// main thread); the login threads call OnSessionIDAssigned and
// CreateClientSession; HandleIpcCommand runs on the IPC thread, HandleEvent
// on the raising thread. Logins are ended outside every lock of the manager.
class SessionManagerClient : public klhelper::ProcessWideInstance<SessionManagerClient>,
                             public klshared::ISessionManager,
                             public klshared::IEventHandler,
                             public klinterprocessbase::IpcCommandHandlerBase,
                             public std::enable_shared_from_this<SessionManagerClient>
{
public:
    using SessionIDCallback = std::function<void(std::uint32_t sessionID)>;
    // The running session controllers, copied (ClientSessions).
    using SessionList = std::function<std::vector<std::shared_ptr<CClient>>()>;
    // Shows a non-modal OK box of two string IDs (message, title).
    using ShowOkBox =
        std::function<void(const std::wstring& messageID, const std::wstring& titleID)>;
    using ClientSessionFactory = std::function<void(
        const std::shared_ptr<klshared::CPseudoSocket>& socket,
        const std::shared_ptr<klshared::CConnectParam>& param, bool directionChange)>;

    // The process-wide manager, registered for its events on first use.
    static std::shared_ptr<SessionManagerClient> GetInstance();

    SessionManagerClient();
    ~SessionManagerClient() override;

    // The settings that the logins read; the application sets them once.
    void SetSettings(std::shared_ptr<klhelper::ISettings> settings);
    // Registers for the session events (1010, 1015, 1041) at the event hub.
    void RegisterEvents();

    // Cleans the partner ID (no-break spaces, direction marks, every white
    // space) and starts the login; false for the session player (mode 7).
    bool Connect(const std::shared_ptr<klshared::CConnectParam>& param,
                 std::shared_ptr<klclientbase::CGUIStateBeacon> beacon, SessionIDCallback callback);
    // Creates and starts the login client; true when its thread runs.
    bool StartLogin(const std::shared_ptr<klshared::CConnectParam>& param,
                    std::shared_ptr<klclientbase::CGUIStateBeacon> beacon,
                    SessionIDCallback callback);
    // Called by a login client on success: hands the session to the
    // session controller's creator. Mode 9 runs with access profile 4; mode
    // 10 creates no controller.
    void CreateClientSession(const std::shared_ptr<klshared::CPseudoSocket>& socket,
                             const std::shared_ptr<klshared::CConnectParam>& param,
                             bool directionChange);
    void SetClientSessionFactory(ClientSessionFactory factory);
    // The send-file sessions of remote-support connections made from this
    // side (mode 10 with the send-file flag) run on the incoming side's
    // classes, which install these: `create` at the login's success,
    // `remove` when such a session ended (event 1015 with mode 10 and
    // reason 3).
    struct SendFileServerHooks
    {
        std::function<void(const std::shared_ptr<klshared::CPseudoSocket>&,
                           const std::shared_ptr<klshared::CConnectParam>&)>
            create;
        std::function<void(std::uint32_t sessionID)> remove;
    };
    void SetSendFileServerHooks(SendFileServerHooks hooks);
    void SetSessionList(SessionList list);

    // --- Queries over the running sessions; each answers from one copy of
    // the list, so a session that ends meanwhile is still answered for.
    std::vector<std::shared_ptr<CClient>> GetSessions() const;
    // The outgoing session of the ID; empty when none.
    std::shared_ptr<CClient> FindSessionByID(std::uint32_t sessionID) const;
    // The session whose partner ID is exactly this text (case counts).
    std::shared_ptr<CClient> FindSessionByPartnerID(const std::wstring& partnerID) const;
    // The first meeting session (mode 9).
    std::shared_ptr<CClient> FindMeetingSession() const;
    // Every session, or only those whose open media channels (1 audio, 2
    // video) share a bit with `mask`.
    std::vector<std::shared_ptr<CClient>> GetSessions(std::uint32_t mask, bool onlyMatching) const;
    bool AnySessionWithAVChannels(std::uint32_t mask) const;
    // Some session's data transceiver is moving file data (asked before the
    // application quits and before a row closes its session).
    bool AnySessionBusy() const;
    // The pseudo socket of the first session whose participants include
    // this one.
    std::shared_ptr<klshared::CPseudoSocket> FindPseudoSocketOfParticipant(
        const klhelper::ParticipantIdentifier& participant) const;
    // The first session whose participant manager runs with all
    // capabilities.
    std::shared_ptr<CClient> FindAllCapabilitiesSession() const;
    // Sessions that show a screen: remote control, meeting, remote support.
    std::size_t CountScreenSessions() const;
    // Sends the command to every session's partner; always true.
    bool SendCommandToAllSessions(const klhelper::BCommand& command) const;
    // Sends a media command to the sessions that take it for `mask` and
    // the partner client `partnerID` (0: any).
    void SendCommandToSessions(const klhelper::BCommand& command, std::uint32_t mask,
                               std::uint32_t partnerID) const;

    // Makes and keeps the manager's link command handlers, registered at
    // `endpoint`: the session commands, the meeting commands and the
    // conference and bandwidth reports (both at the outgoing side's
    // priority, 1) and the session-end notices. Once; later calls do
    // nothing.
    void CreateCommandHandlers(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint, ShowOkBox showOkBox,
        const SessionHandlerEnvironment& environment);

    // Conference information (class 2, type 21) of a session without a
    // controller is kept for it; true when taken. The manager asks for it
    // after the sessions' own handlers, which take it for a running
    // controller.
    bool HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command);
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        return HandleIpcCommand(command);
    }
    void GetCommands(klinterprocessbase::CommandMap& commands) override;
    // The kept conference information of a session, taken out.
    std::shared_ptr<klhelper::BCommand> TakePendingConferenceInfo(std::uint32_t sessionID);

    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    std::shared_ptr<klshared::CServerClientBase> FindServerClientBase(
        std::uint32_t sessionID) override;
    void AddSession() override {}
    std::shared_ptr<klshared::CServerClientBase> GetMeetingSession() override;

    // Ends every running login (the main window's abort).
    void AbortConnection();
    // Ends every session and login of the manager.
    void StopAll();
    // Whether an outgoing session runs.
    bool AnyOutgoingConnections() const { return !GetSessions().empty(); }

    void OnSessionIDAssigned(const SessionIDCallback& callback,
                             const std::shared_ptr<klshared::CConnectParam>& param);

private:
    std::shared_ptr<CClient> FirstSession(const std::function<bool(const CClient&)>& matches) const;

    mutable std::mutex m_mutex;  // settings, factory, finder, handlers, the login-signal connection
    bool m_registered = false;
    std::shared_ptr<klhelper::ISettings> m_settings;
    ClientSessionFactory m_factory;
    SendFileServerHooks m_sendFileServer;
    SessionList m_sessions;
    std::shared_ptr<IpcClientCommandHandler> m_clientHandler;
    std::shared_ptr<ServerClientBaseCommandDispatcher> m_meetingHandler;
    std::shared_ptr<ServerClientBaseGuiCommandHandler> m_conferenceHandler;
    std::shared_ptr<IpcSessionEndMessageHandler> m_sessionEndHandler;
    boost::signals2::connection m_loginSignal;
    boost::signals2::connection m_cacheObserver;
    std::mutex m_pendingMutex;
    std::map<std::uint32_t, std::shared_ptr<klhelper::BCommand>> m_pending;
};

}  // namespace klgui
