#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klhelper
{
class ISettings;
class PropertyValue;
}  // namespace klhelper

namespace klmultimedia
{
class VoIPManager;
}

namespace klshared
{
class CConnectParam;
class CPseudoSocket;
}  // namespace klshared
namespace klremotesupport
{
class CRemoteSupportSession;
}

namespace klgui
{

class CScheduledMeeting;
class CSendFileModuleConnector;
class SessionManagerClient;
class CMarker;
class IncomingLoginHandler;

// The one object of the incoming side: it owns this computer's session
// password (text and SRP verifier in the settings, made again by strength
// level), keeps the list of this program's windows that the service must
// keep out of a partner's input and sends the meeting-hidden windows, takes
// the service's class-1 commands about whiteboard, session list and the
// local session state, ends sessions for the incoming-session manager and
// shuts the session managers down.
//
// Threads: the service's commands on the link's thread; the settings hooks
// on the thread that sets the setting; the facade's calls on the main
// thread. The blocked-window set has its own mutex; the password settings
// rely on the settings store's locking. The hooks hold the object weakly.
class CServerGUI : public klinterprocessbase::IpcCommandHandlerBase,
                   public std::enable_shared_from_this<CServerGUI>
{
public:
    // Session-password strength levels: 3 means no random password.
    static constexpr int kNoRandomPasswordLevel = 3;
    // The information value that reports the enforced level to the service.
    static constexpr std::uint32_t kPasswordStrengthInfo = 22;

    CServerGUI();
    ~CServerGUI() override;
    static std::shared_ptr<CServerGUI> Create();

    // Registers the partner-login handler and this object's own commands
    // on the process-wide service link.
    void RegisterCommandHandler();
    // Hooks the settings (password strength, presentations) and the link's
    // state; the hooks hold the object weakly.
    void Initialize();

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;
    bool HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command);

    // --- Session password.
    // The level as stored makes a new password and reports it to the
    // service (information value 22); another level is stored, which runs
    // the strength hooks.
    void EnforcePasswordSecurity(int level);
    int GetEnforcedPasswordSecurity() const { return m_passwordSecurity; }
    // A demo password gives the verifier of that password; otherwise the
    // session password is renewed (a new one with `forceNew` not 0).
    void GenerateNewSessionPassword(int forceNew);
    void UpdateSessionPassword(bool forceNew);

    // --- Windows kept from the partner.
    // Shields one of this program's windows from a partner's remote input:
    // a window not yet in the set is added and the whole set goes to the
    // service. Any thread.
    void BlockWindowForRemoteInput(std::int64_t windowId);
    // The whole set, ascending, as consecutive 8-byte little-endian values
    // (class 1, type 24, parameter 1) to the service; nothing while empty.
    void SendBlockedWindows();
    // A window the meeting must (not) show: type 20, class 1, parameter 2
    // its X window id, 4 = 20 add or 21 remove, to the service.
    void AddWindowToMeetingBlacklist(std::int64_t windowId);
    void RemoveWindowFromMeetingBlacklist(std::int64_t windowId);

    // --- Sessions.
    // Stores this computer's session state (5 logon, 6 logoff, 7 lock,
    // 8 unlock) and tells every session's partner (type 55).
    void SetLocalWindowsSessionInfo(int value);
    // Takes the session out of the incoming manager; the panel hides when
    // none remains, and unless handed over the service is told (class 2,
    // type 4).
    void RemoveServerSession(std::uint32_t sessionID, bool handedOver);
    void DetachSessionFromWidgets(std::uint32_t sessionID);
    void SetShowClientOnNextPresentation(bool show) { m_showClientOnNextPresentation = show; }
    bool GetShowClientOnNextPresentation() const { return m_showClientOnNextPresentation; }
    void RestoreMainWindow();

    // --- Meetings and their presentations.
    // The outgoing session controller's presentation state of a meeting
    // session (0 running: its tabs show, 1 starting: they show only while
    // the show-client flag is set, 2 ended: they hide), applied on the main
    // thread; the flag is cleared whatever the state.
    void PostMeetingPresentationState(std::uint32_t sessionID, int state);
    // A presentation started: every incoming session whose ID also names an
    // outgoing session takes that session's widgets, the outgoing one goes,
    // and the panel of incoming sessions shows. Main thread.
    void MoveClientWidgetsToServerSessions();
    // The stored meeting of the ID, or a new empty one that is not stored.
    std::shared_ptr<CScheduledMeeting> GetScheduledMeeting(std::uint32_t meetingID);
    // The meeting scheduler's hand-in of a meeting.
    void StoreScheduledMeeting(std::uint32_t meetingID, std::shared_ptr<CScheduledMeeting> meeting);
    // The media context of meetings: the process's meeting voice (its
    // sender and receiver), this object's for its life.
    const std::shared_ptr<klmultimedia::VoIPManager>& GetMediaContext() const
    {
        return m_mediaContext;
    }

    // --- Pointer markers of the incoming-session panel.
    // The participant's marker, made when missing; empty without a panel.
    std::shared_ptr<CMarker> GetMarker(const klhelper::ParticipantIdentifier& participant);
    // Hides (true) or shows every marker of the panel.
    void SetAllMarkersHidden(bool hidden);

    // --- Send-file sessions: remote-support connections this side opened
    // to send files (mode 10 with the send-file flag) run as incoming
    // remote-support sessions with their send-file connector.
    void CreateSendFileServer(const std::shared_ptr<klshared::CPseudoSocket>& socket,
                              const std::shared_ptr<klshared::CConnectParam>& param);
    void AddSendFileSession(std::uint32_t sessionID,
                            const std::shared_ptr<klremotesupport::CRemoteSupportSession>& session,
                            const std::shared_ptr<CSendFileModuleConnector>& connector);
    void RemoveSendFileSession(std::uint32_t sessionID);
    bool HasSendFileSession(std::uint32_t sessionID) const;
    // Lets the outgoing side's session manager hand its send-file sessions
    // here; the hooks hold this object weakly.
    void InstallSendFileServer(SessionManagerClient& manager);

    // Stops the partner logins and the session managers; once.
    void Shutdown();
    bool IsShutDown() const { return m_shutDown; }

private:
    void SendMeetingBlacklist(std::int64_t windowId, std::uint32_t operation);
    bool ModifyPasswordStrength(
        const std::wstring& key, const klhelper::PropertyValue& value,
        const std::function<void(const std::wstring&, const klhelper::PropertyValue&)>& setter);
    void OnPasswordStrengthChanged();
    void OnPresentationRunningChanged(bool running);
    void OnIpcStateChanged(int state);

    std::atomic<bool> m_shutDown{false};
    std::shared_ptr<IncomingLoginHandler> m_loginHandler;
    std::atomic<int> m_passwordSecurity{0};
    std::atomic<bool> m_showClientOnNextPresentation{true};
    std::atomic<bool> m_presentationRunning{false};
    std::mutex m_blockedMutex;
    std::set<std::int64_t> m_blockedWindows;
    std::vector<boost::signals2::scoped_connection> m_hooks;
    std::mutex m_meetingsMutex;
    std::map<std::uint32_t, std::shared_ptr<CScheduledMeeting>> m_scheduledMeetings;
    const std::shared_ptr<klmultimedia::VoIPManager> m_mediaContext;
    mutable std::mutex m_sendFileMutex;
    std::map<std::uint32_t, std::shared_ptr<CSendFileModuleConnector>> m_sendFileSessions;

    void ApplyMeetingPresentationState(std::uint32_t sessionID, int state);
};

// The process-wide incoming-side object: set by the start-up, empty before
// and after. Readers get a counted copy. Any thread.
std::shared_ptr<CServerGUI> GetServerGUI();
void SetServerGUI(std::shared_ptr<CServerGUI> server);

}  // namespace klgui
