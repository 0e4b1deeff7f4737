/*
 * Books remote control, hosted meetings, joined meetings and video calls in four maps keyed by OS
 * session, and writes new bookings into the caller's ticket. The ticket tells a later call what to
 * undo: Release reads its kind and meeting, changes the matching map and clears the ticket.
 * Changes from one kind to another, such as joined to hosted, happen under one hold of the lock.
 * An entry may stay behind with a zero count, an empty slot or an empty set, so readers test the
 * value as well as the key.
 */
#include "network/sessions/guard/CConnectionGuard.h"

#include <mutex>
#include <string>

#include "core/logging/Logging.h"

namespace klnetwork
{
namespace
{

// Log text for a meeting; number 0 shows as a question mark.
std::wstring GuardText(const klhelper::MeetingIdentifier& meeting)
{
    return meeting.GetNumber() == 0 ? std::wstring(L"?") : meeting.ToString();
}

}  // namespace

klhelper::MeetingIdentifier GuardTicket::Placeholder()
{
    return klhelper::MeetingIdentifier(klhelper::MeetingIdentifier::kNewMeetingText);
}

// The call_once makes concurrent first callers share one instance. Callers get their own shared
// pointer, which keeps the guard alive while they use it.
std::shared_ptr<CConnectionGuard> CConnectionGuard::GetInstance()
{
    static std::once_flag once;
    static std::shared_ptr<CConnectionGuard> instance;
    std::call_once(once, [] { instance = std::make_shared<CConnectionGuard>(); });
    return instance;
}

// True only for a filled slot with the same number; a missing entry and an emptied slot both give
// false. With slot 1 holding number 123, asking for session 1 and 123 is true, for session 2 or
// number 124 false. The caller must hold the lock.
bool CConnectionGuard::Holds(const std::map<std::uint32_t, Slot>& slots, std::uint32_t osSession,
                             std::int32_t number)
{
    const auto found = slots.find(osSession);
    return found != slots.end() && found->second && found->second->GetNumber() == number;
}

bool CConnectionGuard::RegisterIncomingRemoteControl(std::uint32_t osSession, GuardTicket& ticket)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A ticket that is already counted succeeds without a second increment, so one session adds at
    // most 1 and a single Release balances it.
    if (ticket.kind == GuardTicket::IncomingRemoteControl)
    {
        return true;
    }
    const auto hosted = m_hostedMeetings.find(osSession);
    if (hosted != m_hostedMeetings.end() && hosted->second)
    {
        return false;
    }
    // A count rather than a flag, because several sessions may control the same OS session: two
    // registrations give 2, and the block on hosting lasts until both are released.
    ++m_incomingRemoteControl[osSession];
    LogState();
    ticket.kind = GuardTicket::IncomingRemoteControl;
    ticket.meeting = GuardTicket::Placeholder();
    return true;
}

// Takes one off the old OS session's count and registers anew for the other, under one lock, so no
// other thread sees the state in between.
void CConnectionGuard::MoveIncomingRemoteControl(std::uint32_t oldOSSession,
                                                 std::uint32_t newOSSession, GuardTicket& ticket)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto& count = m_incomingRemoteControl[oldOSSession];
    // The index operator creates a missing entry with 0; the test keeps the count from going below
    // zero.
    if (count != 0)
    {
        --count;
        LogState();
    }
    // Without this reset the ticket would still say IncomingRemoteControl, and the registration
    // below would return early without counting the new OS session.
    ticket = GuardTicket();
    RegisterIncomingRemoteControl(newOSSession, ticket);
}

// Undoes what the ticket records and clears it. The OS session must be the one used for
// registering, since the maps are keyed by it. A second call finds kind None and changes no map.
void CConnectionGuard::Release(std::uint32_t osSession, GuardTicket& ticket)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    switch (ticket.kind)
    {
        case GuardTicket::IncomingRemoteControl:
        {
            auto& count = m_incomingRemoteControl[osSession];
            if (count != 0)
            {
                --count;
            }
            LogState();
            break;
        }
        case GuardTicket::HostedMeeting:
            // Empties the slot but keeps the map entry, which is why lookups also test the
            // optional.
            m_hostedMeetings[osSession].reset();
            LogState();
            break;
        case GuardTicket::JoinedMeeting:
        {
            const auto joined = m_joinedMeetings.find(osSession);
            if (joined != m_joinedMeetings.end())
            {
                // The set compares by number, so the ticket's meeting finds its entry even if
                // other parts of the identifier differ.
                joined->second.erase(ticket.meeting);
                if (joined->second.empty())
                {
                    m_joinedMeetings.erase(joined);
                }
            }
            LogState();
            break;
        }
        case GuardTicket::VideoCall:
            // The slot is dropped only if it still holds the ticket's number; a call with another
            // number stays. UpdateVideoCall therefore has to keep ticket and slot in step.
            if (Holds(m_videoCalls, osSession, ticket.meeting.GetNumber()))
            {
                m_videoCalls.erase(osSession);
            }
            LogState();
            break;
        default:
            break;
    }
    ticket = GuardTicket();
}

// Refuses a number that this OS session already has as joined, hosted or video call; different
// numbers may be joined side by side. Incoming remote control is no obstacle here.
bool CConnectionGuard::TryJoinMeeting(std::uint32_t osSession,
                                      const klhelper::MeetingIdentifier& meeting,
                                      GuardTicket& ticket)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto joined = m_joinedMeetings.find(osSession);
    if ((joined != m_joinedMeetings.end() && joined->second.count(meeting) != 0) ||
        Holds(m_hostedMeetings, osSession, meeting.GetNumber()) ||
        Holds(m_videoCalls, osSession, meeting.GetNumber()))
    {
        return false;
    }
    m_joinedMeetings[osSession].insert(meeting);
    LogState();
    ticket.kind = GuardTicket::JoinedMeeting;
    ticket.meeting = meeting;
    return true;
}

// Makes the ticket the host, or returns false with ticket and meeting unchanged. A ticket that
// hosts already succeeds at once, and then `meeting` is not updated.
bool CConnectionGuard::TrySetHostMeeting(std::uint32_t osSession, GuardTicket& ticket,
                                         klhelper::MeetingIdentifier& meeting)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (ticket.kind == GuardTicket::HostedMeeting)
    {
        return true;
    }
    const auto hosted = m_hostedMeetings.find(osSession);
    // HasIncomingRemoteControl takes the same lock again, which works only because the mutex is
    // recursive.
    if (HasIncomingRemoteControl(osSession) || (hosted != m_hostedMeetings.end() && hosted->second))
    {
        return false;
    }
    if (ticket.kind == GuardTicket::JoinedMeeting || ticket.kind == GuardTicket::VideoCall)
    {
        // Copied before Release, which resets the ticket to the placeholder. Example: a ticket
        // joined to 123 sets `meeting` to 123, Release removes 123 from the joined set, and 123
        // then fills the hosted slot.
        meeting = ticket.meeting;
        Release(osSession, ticket);
    }
    m_hostedMeetings[osSession] = meeting;
    LogState();
    ticket.kind = GuardTicket::HostedMeeting;
    ticket.meeting = meeting;
    return true;
}

// Changes hosting back into joining; does nothing unless the ticket hosts and the slot is filled.
void CConnectionGuard::HostToJoined(std::uint32_t osSession, GuardTicket& ticket)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto hosted = m_hostedMeetings.find(osSession);
    if (ticket.kind != GuardTicket::HostedMeeting || hosted == m_hostedMeetings.end() ||
        !hosted->second)
    {
        return;
    }
    // Taken from the slot, not the ticket, because UpdateHostedMeeting changes the slot alone. The
    // copy is needed since Release empties the slot.
    const klhelper::MeetingIdentifier meeting = *hosted->second;
    // Must come before the join, as TryJoinMeeting refuses a number that is still in the hosted
    // slot.
    Release(osSession, ticket);
    TryJoinMeeting(osSession, meeting, ticket);
}

// Replaces the hosted meeting, for the hosting ticket only. The ticket keeps its earlier meeting,
// which does not matter to Release: it empties a hosted slot without comparing numbers.
void CConnectionGuard::UpdateHostedMeeting(std::uint32_t osSession,
                                           const klhelper::MeetingIdentifier& meeting,
                                           const GuardTicket& ticket)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (ticket.kind != GuardTicket::HostedMeeting)
    {
        return;
    }
    m_hostedMeetings[osSession] = meeting;
    LogState();
}

bool CConnectionGuard::TryJoinVideoCall(std::uint32_t osSession,
                                        const klhelper::MeetingIdentifier& meeting,
                                        GuardTicket& ticket)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto call = m_videoCalls.find(osSession);
    const auto joined = m_joinedMeetings.find(osSession);
    // A filled call slot refuses whatever its number. A meeting already joined is refused too;
    // PromoteToVideoCall is the way for that case.
    if ((call != m_videoCalls.end() && call->second) ||
        (joined != m_joinedMeetings.end() && joined->second.count(meeting) != 0) ||
        Holds(m_hostedMeetings, osSession, meeting.GetNumber()))
    {
        return false;
    }
    m_videoCalls[osSession] = meeting;
    LogState();
    ticket.kind = GuardTicket::VideoCall;
    ticket.meeting = meeting;
    return true;
}

// Moves a joined meeting into the free call slot. With 123 joined and no call, 123 leaves the set
// and fills the slot; with a call present, nothing changes and the result is false.
bool CConnectionGuard::PromoteToVideoCall(std::uint32_t osSession,
                                          const klhelper::MeetingIdentifier& meeting,
                                          GuardTicket& ticket)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (ticket.kind == GuardTicket::VideoCall)
    {
        return true;
    }
    const auto joined = m_joinedMeetings.find(osSession);
    const auto call = m_videoCalls.find(osSession);
    if (joined == m_joinedMeetings.end() || joined->second.count(meeting) == 0 ||
        (call != m_videoCalls.end() && call->second))
    {
        return false;
    }
    // The OS session's joined set stays, even when it is empty now.
    joined->second.erase(meeting);
    m_videoCalls[osSession] = meeting;
    LogState();
    ticket.kind = GuardTicket::VideoCall;
    ticket.meeting = meeting;
    return true;
}

void CConnectionGuard::UpdateVideoCall(std::uint32_t osSession,
                                       const klhelper::MeetingIdentifier& meeting,
                                       GuardTicket& ticket)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A call booked under number 0 is cleared whichever ticket asks; the new meeting is stored
    // only for a ticket that holds the video call.
    if (Holds(m_videoCalls, osSession, 0))
    {
        m_videoCalls[osSession].reset();
    }
    if (ticket.kind == GuardTicket::VideoCall)
    {
        m_videoCalls[osSession] = meeting;
        // Release compares the ticket's number with the slot, so both must change together.
        ticket.meeting = meeting;
        LogState();
    }
}

std::int32_t CConnectionGuard::IncomingRemoteControlCount(std::uint32_t osSession) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Looks up without the index operator, which would insert an entry and is not available on a
    // const map.
    const auto found = m_incomingRemoteControl.find(osSession);
    return found == m_incomingRemoteControl.end() ? 0 : found->second;
}

bool CConnectionGuard::HasIncomingRemoteControl(std::uint32_t osSession) const
{
    return IncomingRemoteControlCount(osSession) != 0;
}

klhelper::MeetingIdentifier CConnectionGuard::GetVideoCall(std::uint32_t osSession) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto found = m_videoCalls.find(osSession);
    // A missing entry and an emptied slot look the same to the caller.
    return found != m_videoCalls.end() && found->second ? *found->second
                                                        : GuardTicket::Placeholder();
}

std::optional<klhelper::MeetingIdentifier> CConnectionGuard::GetHostedMeeting(
    std::uint32_t osSession) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto found = m_hostedMeetings.find(osSession);
    return found != m_hostedMeetings.end() ? found->second : std::nullopt;
}

// Takes no lock itself; its callers hold it while the maps are walked. Each registry yields one
// line with an item per OS session: meetings a and b joined in session 2 read " 2(a, b)", three
// remote controls there " 2(3)".
void CConnectionGuard::LogState() const
{
    std::wstring hosted;
    for (const auto& [osSession, slot] : m_hostedMeetings)
    {
        if (slot)
        {
            hosted += L" " + std::to_wstring(osSession) + L"(" + GuardText(*slot) + L")";
        }
    }
    std::wstring joined;
    for (const auto& [osSession, meetings] : m_joinedMeetings)
    {
        // Sets emptied by PromoteToVideoCall stay in the map and would otherwise print as empty
        // brackets.
        if (meetings.empty())
        {
            continue;
        }
        std::wstring list;
        for (const auto& meeting : meetings)
        {
            list += (list.empty() ? L"" : L", ") + GuardText(meeting);
        }
        joined += L" " + std::to_wstring(osSession) + L"(" + list + L")";
    }
    std::wstring remoteControl;
    for (const auto& [osSession, count] : m_incomingRemoteControl)
    {
        if (count != 0)
        {
            remoteControl +=
                L" " + std::to_wstring(osSession) + L"(" + std::to_wstring(count) + L")";
        }
    }
    std::wstring calls;
    for (const auto& [osSession, slot] : m_videoCalls)
    {
        if (slot)
        {
            calls += L" " + std::to_wstring(osSession) + L"(" + GuardText(*slot) + L")";
        }
    }
    if (hosted.empty() && joined.empty() && remoteControl.empty() && calls.empty())
    {
        klhelper::Log(L"ConnectionGuard: no restrictions", klhelper::LogLevelInfo);
        return;
    }
    if (!hosted.empty())
    {
        klhelper::Log(L"ConnectionGuard: hosted meetings in sessions:" + hosted,
                      klhelper::LogLevelInfo);
    }
    if (!joined.empty())
    {
        klhelper::Log(L"ConnectionGuard: joined meetings in sessions:" + joined,
                      klhelper::LogLevelInfo);
    }
    if (!remoteControl.empty())
    {
        klhelper::Log(L"ConnectionGuard: incoming remote control in sessions:" + remoteControl,
                      klhelper::LogLevelInfo);
    }
    if (!calls.empty())
    {
        klhelper::Log(L"ConnectionGuard: joined VC in sessions:" + calls, klhelper::LogLevelInfo);
    }
}

}  // namespace klnetwork
