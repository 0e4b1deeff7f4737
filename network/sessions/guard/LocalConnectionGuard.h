#pragma once

#include <cstdint>
#include <optional>

#include "core/identity/SessionIdentifier.h"
#include "network/sessions/guard/CConnectionGuard.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klnetwork
{

// One session's handle on the process-wide connection guard: it owns the
// session's ticket and asks the guard for the record's OS session and, for
// meetings, the record's meeting identifier. The session's end releases
// whatever it registered. The rules are the guard's; nothing is decided
// here.
//
// Threads: the caller's; the guard's lock serialises the ticket's changes.
class LocalConnectionGuard : public KLSessionInformationMember
{
public:
    explicit LocalConnectionGuard(KLSessionInformation& session);

    bool RegisterIncomingRemoteControl();
    bool TrySetHostMeeting();
    bool TryJoinMeeting();
    bool TryJoinVideoCall();
    void UpdateHostedMeeting();
    void UpdateVideoCall();
    void HostToJoined();
    void Release();
    // Refused: meeting status 10 to the interface, then the session closes
    // with 17.
    void PromoteToVideoCall();
    klhelper::MeetingIdentifier GetVideoCall() const;
    // The meeting that the record's OS session hosts, if any.
    std::optional<klhelper::MeetingIdentifier> GetHostedMeeting() const;
    // Registers the session as the OS session's incoming remote control;
    // refused: meeting status 10 to the interface, then the session closes
    // with 17.
    void RegisterOrClose();
    // The registration moves first, while the record still names the old
    // OS session; then the session itself moves.
    void MoveIncomingRemoteControl(int newOSSession);

    void OnSessionEnded() override;

    const GuardTicket& Ticket() const { return m_ticket; }

private:
    std::uint32_t OSSession() const;
    // The record's meeting identifier; the placeholder when the record names
    // no meeting.
    klhelper::MeetingIdentifier RecordMeeting() const;

    GuardTicket m_ticket;
};

}  // namespace klnetwork
