/*
 * Passes one session's requests to the shared guard, adding the OS session number and meeting read
 * from the record at that moment plus the ticket kept here. Because both are read afresh on each
 * call, a change to the record affects the next call, while the maps still hold what was booked
 * before. Two calls also act on a refusal, by telling the interface and closing the session.
 */
#include "network/sessions/guard/LocalConnectionGuard.h"

#include "network/securenetwork/meeting/MeetingInfo.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{

namespace
{
// Shared by PromoteToVideoCall and RegisterOrClose, so both refusals look the same to the
// interface.
constexpr std::uint32_t kGuardStatusRefused = 10;
constexpr int kGuardReasonRefused = 17;
}  // namespace

LocalConnectionGuard::LocalConnectionGuard(KLSessionInformation& session)
    : KLSessionInformationMember(session)
{
}

// Key for the guard's maps. A booking can be undone only while this still gives the number it was
// made under.
std::uint32_t LocalConnectionGuard::OSSession() const
{
    return static_cast<std::uint32_t>(GetSession().osSession);
}

klhelper::MeetingIdentifier LocalConnectionGuard::RecordMeeting() const
{
    const auto& identifier = GetSession().sessionIdentifier;
    // Other session types and special identifiers name no concrete meeting, so the guard gets the
    // placeholder instead.
    if (identifier.GetType() != klhelper::GenericSessionIdentifier::kMeetingLetter ||
        identifier.IsSpecial())
    {
        return GuardTicket::Placeholder();
    }
    return klhelper::MeetingIdentifier(identifier.ToCompactString());
}

bool LocalConnectionGuard::RegisterIncomingRemoteControl()
{
    const auto guard = CConnectionGuard::GetInstance();
    return guard->RegisterIncomingRemoteControl(OSSession(), m_ticket);
}

bool LocalConnectionGuard::TrySetHostMeeting()
{
    const auto guard = CConnectionGuard::GetInstance();
    // A copy: the guard may replace it with the ticket's meeting, and the
    // record's own identifier stays as it is.
    klhelper::MeetingIdentifier meeting = RecordMeeting();
    return guard->TrySetHostMeeting(OSSession(), m_ticket, meeting);
}

bool LocalConnectionGuard::TryJoinMeeting()
{
    const auto guard = CConnectionGuard::GetInstance();
    return guard->TryJoinMeeting(OSSession(), RecordMeeting(), m_ticket);
}

bool LocalConnectionGuard::TryJoinVideoCall()
{
    const auto guard = CConnectionGuard::GetInstance();
    return guard->TryJoinVideoCall(OSSession(), RecordMeeting(), m_ticket);
}

// Call it after the record's identifier has changed, since the new meeting is read from there. It
// has no effect unless this session hosts.
void LocalConnectionGuard::UpdateHostedMeeting()
{
    const auto guard = CConnectionGuard::GetInstance();
    guard->UpdateHostedMeeting(OSSession(), RecordMeeting(), m_ticket);
}

void LocalConnectionGuard::UpdateVideoCall()
{
    const auto guard = CConnectionGuard::GetInstance();
    guard->UpdateVideoCall(OSSession(), RecordMeeting(), m_ticket);
}

void LocalConnectionGuard::HostToJoined()
{
    const auto guard = CConnectionGuard::GetInstance();
    guard->HostToJoined(OSSession(), m_ticket);
}

// Works for whichever kind the ticket holds; with nothing registered no map changes.
void LocalConnectionGuard::Release()
{
    const auto guard = CConnectionGuard::GetInstance();
    guard->Release(OSSession(), m_ticket);
}

// Succeeds if the ticket already holds the call, or if the record's meeting is joined and no call
// is active in this OS session.
void LocalConnectionGuard::PromoteToVideoCall()
{
    const auto guard = CConnectionGuard::GetInstance();
    if (guard->PromoteToVideoCall(OSSession(), RecordMeeting(), m_ticket))
    {
        return;
    }
    KLSessionInformation& session = GetSession();
    // Either part may be missing: without meeting info no status is sent, but the session is still
    // closed.
    if (session.meetingInfo)
    {
        session.meetingInfo->SendStatusToGUI(kGuardStatusRefused);
    }
    if (session.setup && session.setup->sessionControl)
    {
        session.setup->sessionControl->CloseSession(kGuardReasonRefused);
    }
}

klhelper::MeetingIdentifier LocalConnectionGuard::GetVideoCall() const
{
    const auto guard = CConnectionGuard::GetInstance();
    return guard->GetVideoCall(OSSession());
}

// Answers for the whole OS session, so the meeting may be hosted by another session than this one.
std::optional<klhelper::MeetingIdentifier> LocalConnectionGuard::GetHostedMeeting() const
{
    const auto guard = CConnectionGuard::GetInstance();
    return guard->GetHostedMeeting(OSSession());
}

// Calling it again is harmless to the count, as a ticket already registered returns true at once.
void LocalConnectionGuard::RegisterOrClose()
{
    if (RegisterIncomingRemoteControl())
    {
        return;
    }
    KLSessionInformation& session = GetSession();
    if (session.meetingInfo)
    {
        session.meetingInfo->SendStatusToGUI(kGuardStatusRefused);
    }
    if (session.setup && session.setup->sessionControl)
    {
        session.setup->sessionControl->CloseSession(kGuardReasonRefused);
    }
}

void LocalConnectionGuard::MoveIncomingRemoteControl(int newOSSession)
{
    const auto guard = CConnectionGuard::GetInstance();
    // Moving from 1 to 2 lowers the count of 1 and raises that of 2. If the session moved first,
    // OSSession() could already give 2, and the count of 1 would stay raised.
    guard->MoveIncomingRemoteControl(OSSession(), static_cast<std::uint32_t>(newOSSession),
                                     m_ticket);
    KLSessionInformation& session = GetSession();
    if (session.setup && session.setup->sessionControl)
    {
        session.setup->sessionControl->ChangeOSSession(newOSSession);
    }
}

// Without this, a finished session would go on blocking hosting, joining or calls in its OS
// session.
void LocalConnectionGuard::OnSessionEnded()
{
    Release();
}

}  // namespace klnetwork
