#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/threads/CEvent.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "session/login/CLogin.h"

namespace klclientbase
{
class CGUIStateBeacon;
}

namespace klhelper
{
class ISettings;
}

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

class CInstantSupportInfoWindow;
class GuiTimerSource;
class SessionManagerClient;
struct PasswordDialogStatus;

// The connecting side of the partner login for one outgoing connection: asks
// the network side to build the session, waits for its answer, exchanges
// session information and versions with the partner, authenticates and, on
// success, hands the session to the outgoing session manager. Tells the user
// every step through status texts and message boxes.
//
// Threads: Create, Connect and Stop run on the caller's thread (Stop on any
// thread, also the login thread); the login runs on its own thread; the
// connect answer arrives on the IPC thread; the settings observers run on
// the thread that changes the setting. Every wait of the login thread is a
// CEvent wait that Stop ends with 4, or a read that the closed channel ends.
// The session-ID slot runs on the login thread and must not destroy the
// login client. Created only through Create.
class CLoginClient : public klshared::CLogin
{
public:
    using SessionIDSlot = std::function<void(const std::shared_ptr<klshared::CConnectParam>&)>;

    // What AuthenticateClient answers.
    enum AuthenticationOutcome : int
    {
        AuthFailed = 0,
        AuthRejected = 1,
        AuthAuthenticated = 2,
        AuthPartnerRestartsElevated = 3,
        AuthElevationRefused = 4,
        AuthEndSilently = 5
    };

    // The time source of the retries while a partner restarts: the current
    // time and an interruptible sleep (false when the login stopped). Tests
    // move a manual clock.
    struct RetryTiming
    {
        std::function<std::uint64_t()> nowMs;
        std::function<bool(std::chrono::milliseconds)> sleep;
    };

    static std::shared_ptr<CLoginClient> Create(std::weak_ptr<SessionManagerClient> manager,
                                                std::shared_ptr<klshared::CConnectParam> param,
                                                std::shared_ptr<klhelper::ISettings> settings);
    ~CLoginClient() override;

    // Prepares the connect parameters and starts the login thread; false for
    // an empty partner ID.
    bool Connect(std::shared_ptr<klclientbase::CGUIStateBeacon> beacon);
    void Stop() override;
    bool ReportsLoginEnd() const override { return true; }

    // The slot runs when the login took its session ID, before the connect
    // command goes out; it stays connected while `tracked` lives.
    boost::signals2::connection ConnectSessionID(SessionIDSlot slot, std::weak_ptr<void> tracked);
    bool HasSessionIDSlot() const;

    void SetRetryTiming(RetryTiming timing);
    // How long a connect by ID waits for this machine to go online before it
    // fails with "no server" (10 s, the longest one attempt to go online
    // takes); set before Connect.
    void SetOnlineWait(std::chrono::milliseconds wait);

    // Where the waiting-room timer comes from (by default the I/O worker's
    // timers); set before Connect. Tests move a manual clock.
    void SetWaitingRoomTimers(std::shared_ptr<GuiTimerSource> timers);
    // Called when the network side reports the session connected: the
    // waiting room is no longer due. Any thread.
    void CancelWaitingRoomTimer();
    // The waiting room shown while this login waits; null before its timer
    // fired and after the login ended.
    std::shared_ptr<CInstantSupportInfoWindow> GetWaitingRoom() const;

    // Ends the wait of a meeting login for its start (1 goes on).
    void SignalStart(std::int32_t value) { LoginEvent().Set(value, true); }
    // The network side started this meeting login's session itself (a
    // meeting a router runs has no partner to log in to): the session's
    // controller takes the login's connect parameters, and the login ends
    // without ending the session. Any thread.
    void HandOverToMeetingSession();

    CLoginClient(std::weak_ptr<SessionManagerClient> manager,
                 std::shared_ptr<klshared::CConnectParam> param,
                 std::shared_ptr<klhelper::ISettings> settings);

private:
    struct State;

    void runClient(const std::shared_ptr<klclientbase::CGUIStateBeacon>& beacon);
    // A meeting login waits for its start; false when it is not to go on.
    bool WaitForMeetingStart(const std::shared_ptr<klclientbase::CGUIStateBeacon>& beacon);
    // False (after telling the user) when no version was agreed.
    bool NegotiateVersionOrReport();
    // Waits while the partner restarts elevated; false when the login stopped.
    bool PauseBeforeElevatedRetry();
    // Tells a failure and ends the session of a failed or rejected login.
    void EndRefusedLogin(int outcome);
    // The status for a login that broke off at a read: the partner's words
    // when its machine ended the session because nothing there could take
    // it, else `otherwise`.
    const char* BrokenOffStatus(const char* otherwise) const;
    bool WaitOnline();
    bool ConnectToNetworkSide(bool retryMode);
    bool SendConnectCommand(std::wstring& result);
    int NegotiateVersionClient();
    bool ExchangeSessionInformation();
    void FinishLogin();
    int AuthenticateClient();
    int AuthenticateInstantSupport();
    // One authenticate command of the partner: true when the authentication
    // ended with `outcome`, false when the next command is to be read.
    bool AnswerAuthenticateCommand(const klhelper::BCommand& command,
                                   const std::shared_ptr<PasswordDialogStatus>& record,
                                   int& outcome);
    // Tells the user why the partner rejected the login, as far as known.
    void ReportRejection(const klhelper::BCommand& command, std::uint32_t reason);
    // The password proof the partner asked for; cancels it towards the
    // partner when it did not succeed.
    void RunPasswordProof(const klhelper::BCommand& command);
    std::shared_ptr<PasswordDialogStatus> PreparePasswordRecord();
    bool AnswerChallenge(const klhelper::BCommand& challenge, PasswordDialogStatus& record);
    // Asks the user when the challenge would be answered without a password;
    // false when the user cancelled.
    bool AskForMissingPassword(PasswordDialogStatus& record);
    void RememberPassword(const std::shared_ptr<PasswordDialogStatus>& record);
    bool ShowPartnerMessage(const klhelper::BCommand& command);
    // The logins of this login's quick-access group other than this one.
    std::vector<std::shared_ptr<CLoginClient>> OtherLoginsOfGroup() const;
    void NotifySmartAccessRejected();
    void MarkGroupAsAsked();
    void PostUnlessStopped(std::int32_t mode, const char* textId);
    void StartWaitingRoomTimer(const std::wstring& text);
    void ShowWaitingRoom(const std::wstring& text);
    // Cancels the timer and closes the waiting room for good.
    void EndWaitingRoom();

    const std::weak_ptr<SessionManagerClient> m_manager;
    // Set once a login of the quick-access group got in, so that a later
    // rejection of a login of the group brings no second notice. Written by
    // other logins' threads.
    std::atomic<bool> m_alreadyAsked{false};
    const std::shared_ptr<klhelper::ISettings> m_settings;
    klhelper::CEvent m_answerEvent{true};
    klhelper::CEvent m_onlineEvent{true};
    klhelper::CEvent m_endEvent{true};
    klhelper::CEvent m_sleepEvent{true};
    std::uint64_t m_lastFailedAttemptMs = 0;
    // The login thread's: the user cancelled the password prompt.
    bool m_passwordPromptCancelled = false;
    const std::unique_ptr<State> m_state;
};

}  // namespace klgui
