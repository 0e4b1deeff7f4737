#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/identity/ParticipantIdentifier.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/MemberCommandSignalDeclarations.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klnetwork
{

// The session's link to the interface and desktop processes of its OS
// session. Commands for them leave here, stamped with the session ID in
// parameter 252 (a target mask of 0 means the session's own target); the
// interface's commands for the session arrive here by class and go to the
// members: class 2 is the session control's (through three signals that let
// members watch or take a command), 4 and 12 go to the session-command and
// remote-support senders, 8 to the meeting-authentication sender and 6
// through the meeting-command signals to the meeting-command sender. Of
// class 2, a synchronisation request (17) and an access-control profile
// (28) go to the session's persistent participant manager.
//
// Threads: the I/O worker and the IPC server's connector thread; nothing is
// held while a command is sent. The signals' slots may not destroy the
// session record.
class IPCHandler : public KLSessionInformationMember, public IIPCHandler
{
public:
    using CommandSignal = BCommandSignal;
    using FilterSignal = BCommandFilterSignal;

    static constexpr std::uint32_t kMaskInterface = 2;
    static constexpr std::uint32_t kMaskDesktop = 4;
    static constexpr std::uint32_t kMaskInterfaceAndDesktop = 6;

    explicit IPCHandler(KLSessionInformation& session);
    ~IPCHandler() override;

    void OnSessionEnded() override;

    // False when there is no IPC server or the session has no OS session.
    bool SendCommandToGUI(klhelper::BCommand command, std::uint32_t mask, bool flag);
    void SendCommandToGUI(const klhelper::BCommand& command, std::uint32_t target) override;
    // Reconnect state 1 (waiting) or 0 (back) for a participant (0: the
    // partner of a two-party session), to interface and desktop.
    void AnnounceReconnectState(std::uint8_t state, const klhelper::ParticipantIdentifier& who);

    // A command of class 2, 4, 6, 8 or 12 from a process of the session,
    // with the sender's process type (0 when unknown).
    void HandleIpcCommand(std::uint8_t commandClass, klhelper::BCommand& command,
                          std::uint32_t processType = 0);
    void ProcessSessionControlCommand(klhelper::BCommand& command, std::uint32_t processType = 0);

    CommandSignal& GetSessionPreSignal() { return *m_sessionPre; }
    FilterSignal& GetSessionFilter() { return *m_sessionFilter; }
    CommandSignal& GetSessionPostSignal() { return *m_sessionPost; }
    CommandSignal& GetMeetingPreSignal() { return *m_meetingPre; }
    FilterSignal& GetMeetingFilter() { return *m_meetingFilter; }
    CommandSignal& GetMeetingPostSignal() { return *m_meetingPost; }

private:
    const std::unique_ptr<CommandSignal> m_sessionPre;
    const std::unique_ptr<FilterSignal> m_sessionFilter;
    const std::unique_ptr<CommandSignal> m_sessionPost;
    const std::unique_ptr<CommandSignal> m_meetingPre;
    const std::unique_ptr<FilterSignal> m_meetingFilter;
    const std::unique_ptr<CommandSignal> m_meetingPost;
};

// A status line in the interface of one OS session (type 7, class 1): the
// text identifier, the kind (0 message, 2 error) and two texts. Nothing
// happens without an IPC server.
void SendStatusText(int osSession, std::uint32_t kind, const std::wstring& identifier,
                    const std::wstring& first, const std::wstring& second);
void SendStatusMessage(int osSession, const std::wstring& identifier, const std::wstring& first,
                       const std::wstring& second);
void SendStatusError(int osSession, const std::wstring& identifier, const std::wstring& first,
                     const std::wstring& second);

}  // namespace klnetwork
