#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <boost/date_time/posix_time/ptime.hpp>

#include "core/identity/SessionIdentifier.h"
#include "core/threads/ProcessWideInstance.h"
#include "settings/records/MessageBoxHandler.h"

namespace klclientbase
{
class CGUIStateBeacon;
}

namespace klshared
{
class CConnectParam;
class IMessageBox;
}  // namespace klshared

namespace klgui
{

// The restore of interrupted outgoing sessions: when a partner announces
// that its computer restarts or its program goes away for a moment, the
// session is remembered by partner ID until the partner is online again;
// then this side reconnects one second later, or asks the user first when
// the user chose to wait for the restart. A remembered session that carried
// a restore value is only restored within one hour of the announcement.
//
// Process-wide (GetInstance creates it on first use), alive until the
// process ends.
//
// Threads: WaitForOnlineNotification runs on a session controller's client
// thread; OnOnlineNotification, OnWaitForRebootAnswer and the reconnection
// on the main thread. The mutex guards the map and every record in it;
// message boxes are closed outside it. No call back into this object happens
// while the mutex is held.
class CRestoreSession : public klhelper::ProcessWideInstance<CRestoreSession>
{
public:
    enum State : std::int32_t
    {
        StateDoNotRestore = 1,
        StateRestoreAfterAsking = 2,
        StateRestoreAutomatically = 3
    };
    // Bit 0 of an announcement's flags: the partner restarts its computer
    // and the user is asked whether to wait for it.
    static constexpr std::uint32_t kFlagAskToWait = 1;
    // The reconnection waits this long after the partner came online, so
    // that the partner's side has finished its own start.
    static constexpr std::int32_t kRestoreDelayMilliseconds = 1000;
    // The wait-for-restart question's answers.
    static constexpr int kAnswerWait = 1;
    static constexpr int kAnswerCancel = 2;
    // The message-box layer's answer value that also means "wait".
    static constexpr int kAnswerWaitAlternative = 42;

    struct SRestoreSessionSettings
    {
        std::uint32_t flags = 0;
        std::int32_t state = StateDoNotRestore;
        std::shared_ptr<klshared::IMessageBox> questionBox;
        std::uint32_t restoreValue = 0;
        boost::posix_time::ptime waitStart;  // not a date until the wait begins
        klhelper::SupportSessionIdentifier supportSession;
        std::int32_t identifierFlags = 0;
        bool instantSupport = false;
    };

    // The UTC clock of the one-hour validity (second resolution).
    using Clock = std::function<boost::posix_time::ptime()>;
    // Runs a call on the main thread after a delay in milliseconds (0: as
    // soon as possible).
    using DelayedCall = std::function<void(std::function<void()> call, std::int32_t milliseconds)>;
    // Starts an outgoing connection with its connect parameters and beacon.
    using Connector =
        std::function<void(const std::shared_ptr<klshared::CConnectParam>& param,
                           const std::shared_ptr<klclientbase::CGUIStateBeacon>& beacon)>;

    CRestoreSession();
    ~CRestoreSession();
    CRestoreSession(const CRestoreSession&) = delete;
    CRestoreSession& operator=(const CRestoreSession&) = delete;

    // The partner's announcement (session command 58). Flags 0 or with bit
    // 0 set remember the session (bit 0 also asks whether to wait); other
    // flags remember nothing.
    void WaitForOnlineNotification(std::uint32_t partnerID, std::uint32_t restoreValue,
                                   std::uint32_t flags,
                                   const klhelper::SupportSessionIdentifier& supportSession,
                                   std::int32_t identifierFlags);
    // The answer to the wait-for-restart question.
    void OnWaitForRebootAnswer(std::uint32_t partnerID, int answer);
    // The partner is online again: restores, asks or does nothing by the
    // record's state, and forgets the record in every case.
    void OnOnlineNotification(std::uint32_t partnerID, bool instantSupport);
    // Starts the new connection: to the support session when the partner
    // came back in instant support with a session number, else to the
    // partner ID as a remote-control session.
    void RestoreConnection(std::uint32_t partnerID, std::uint32_t restoreValue,
                           const klhelper::SupportSessionIdentifier& supportSession,
                           std::int32_t identifierFlags, bool instantSupport);

    // A copy of the partner's record; false when there is none.
    bool GetRecord(std::uint32_t partnerID, SRestoreSessionSettings& out) const;

    // Null restores the system's choice: the UTC clock, the main thread's
    // delayed calls and the outgoing session manager.
    void SetClock(Clock clock);
    void SetDelayedCall(DelayedCall call);
    void SetConnector(Connector connector);
    // Forgets every record (tests; the process keeps one object).
    void Clear();

private:
    // On the main thread after the delay (0: at once when already there).
    void Schedule(std::function<void()> call, std::int32_t milliseconds);
    boost::posix_time::ptime Now() const;
    bool IsStillValid(const SRestoreSessionSettings& record) const;

    mutable std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<SRestoreSessionSettings>> m_sessions;
    Clock m_clock;              // under m_mutex
    DelayedCall m_delayedCall;  // under m_mutex
    Connector m_connector;      // under m_mutex
    // The restore questions, which outlive the interrupted session.
    klshared::CKLMessageBoxHandler m_boxes;
};

}  // namespace klgui
