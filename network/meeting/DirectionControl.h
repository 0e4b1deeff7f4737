#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klnetwork
{

// Carries out a change of direction of a session and a presenter handover in
// a meeting. It watches the direction commands between this machine and the
// partner (session command 9, meeting command 6); once a request has been
// accepted it tells the local processes to switch (IPC command 9 to the
// interface and desktop processes) and holds back the partner's session
// commands until the switch is done, then replays them in arrival order.
// The meeting login holds and releases the partner's commands the same way.
//
// Replaying moves the queue out under the mutex and hands the commands to the
// session-command receiver without holding it: a replayed command 9 or 13
// reaches the hold filter and the handshake again, and a command that starts
// a new switch is held anew, behind none of the ones replayed before it.
//
// Threads: the I/O worker; the mutex guards only the held commands.
class DirectionControl : public KLSessionInformationMember, public IDirectionControl
{
public:
    // Direction states.
    static constexpr int kIdle = 0;
    static constexpr int kRequestSent = 1;
    static constexpr int kRequestReceived = 2;
    static constexpr int kSwitching = 3;
    // Presenter states.
    static constexpr int kPresenterIdle = 0;
    static constexpr int kPresenterRequested = 1;
    static constexpr int kPresenterChanging = 2;

    using KLSessionInformationMember::KLSessionInformationMember;

    // Connects the handlers to the session's command senders and receivers.
    void OnSessionCreated() override;

    void HoldPartnerCommands() override;
    void ReleasePartnerCommands() override;

    // IPC command 3 from a local process of the type `senderProcessType`:
    // the session mode is known, the desktop process (4) gives the session to
    // the interface or the interface (2) to the desktop process, a switch
    // that the connection-mode command started is over, and the pseudo
    // router runs or stops by the new target before the local participant
    // registers again.
    void Process_SessionChangeMode(klhelper::BCommand& command, std::uint32_t senderProcessType);
    // IPC command 9 from a local process: this side wants to present in a
    // meeting (parameter 2 = 4), or the direction flips between the
    // interface and the desktop process.
    void Process_SessionDirectionChange(const klhelper::BCommand& command);

    int GetDirectionState() const { return m_directionState.load(); }
    int GetPresenterState() const { return m_presenterState.load(); }
    std::size_t GetHeldCount() const;

    // The handlers, public for the signals.
    bool FilterOutgoingSessionCommand(klhelper::BCommand& command);
    bool HoldIncomingSessionCommand(klhelper::BCommand& command);
    void AfterIncomingSessionCommand(klhelper::BCommand& command);
    bool FilterIncomingMeetingCommand(klhelper::BCommand& command);
    void AfterOutgoingMeetingCommand(klhelper::BCommand& command);

private:
    void HandleDirectionHandshake(const klhelper::BCommand& command, bool incoming);
    void SendSessionDirChange(bool acceptedByPartner);
    // Sets the direction state to idle and replays when it was switching.
    void LeaveSwitching();
    void ReplayHeldCommands();
    bool EnsureDesktopProcess();
    // This side takes over the presentation of the meeting: the agreed
    // direction change to the local processes, the presenter role to them
    // and to the meeting.
    void BecomePresenter();
    // The interface hears that this side may not present (session command
    // 22): the connection guard did not let this OS session host.
    void RefusePresenter();
    void HandOverToInterface(klhelper::BCommand& command);
    bool HandOverToDesktop(klhelper::BCommand& command);
    void DecidePseudoRouter(const klhelper::BCommand& command, bool fullFeature);

    std::atomic<int> m_directionState{kIdle};
    std::atomic<int> m_presenterState{kPresenterIdle};
    mutable std::mutex m_mutex;
    std::deque<klhelper::BCommand> m_held;
};

}  // namespace klnetwork
