#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "core/identity/SessionIdentifier.h"

namespace klnetwork
{

// What one session has registered with the connection guard. Only the
// guard changes a ticket; a cleared ticket has kind None and the new-meeting
// placeholder.
struct GuardTicket
{
    enum Kind : std::int32_t
    {
        None = 0,
        IncomingRemoteControl = 1,
        HostedMeeting = 2,
        JoinedMeeting = 3,
        VideoCall = 4,
    };

    static klhelper::MeetingIdentifier Placeholder();

    std::int32_t kind = None;
    klhelper::MeetingIdentifier meeting = Placeholder();
};

// Keeps the activities of one OS user session from colliding: incoming
// remote control, the one hosted meeting, joined meetings and the one video
// call. Per OS session: no incoming remote control while a meeting is
// hosted; no hosting while remote-controlled, and one hosted meeting at
// most; a meeting number is joined, hosted or the video call once at most;
// one video call. Meetings are told apart by their number alone. Every
// change logs the registries.
//
// Threads: any; one recursive lock serialises every operation, including
// the nested ones.
class CConnectionGuard
{
public:
    static std::shared_ptr<CConnectionGuard> GetInstance();

    bool RegisterIncomingRemoteControl(std::uint32_t osSession, GuardTicket& ticket);
    void MoveIncomingRemoteControl(std::uint32_t oldOSSession, std::uint32_t newOSSession,
                                   GuardTicket& ticket);
    void Release(std::uint32_t osSession, GuardTicket& ticket);
    bool TryJoinMeeting(std::uint32_t osSession, const klhelper::MeetingIdentifier& meeting,
                        GuardTicket& ticket);
    // `meeting` becomes the ticket's meeting when the ticket is a joined
    // meeting or the video call (that registration turns into the hosting).
    bool TrySetHostMeeting(std::uint32_t osSession, GuardTicket& ticket,
                           klhelper::MeetingIdentifier& meeting);
    void HostToJoined(std::uint32_t osSession, GuardTicket& ticket);
    void UpdateHostedMeeting(std::uint32_t osSession, const klhelper::MeetingIdentifier& meeting,
                             const GuardTicket& ticket);
    bool TryJoinVideoCall(std::uint32_t osSession, const klhelper::MeetingIdentifier& meeting,
                          GuardTicket& ticket);
    bool PromoteToVideoCall(std::uint32_t osSession, const klhelper::MeetingIdentifier& meeting,
                            GuardTicket& ticket);
    void UpdateVideoCall(std::uint32_t osSession, const klhelper::MeetingIdentifier& meeting,
                         GuardTicket& ticket);

    std::int32_t IncomingRemoteControlCount(std::uint32_t osSession) const;
    bool HasIncomingRemoteControl(std::uint32_t osSession) const;
    // The placeholder when the OS session has no video call.
    klhelper::MeetingIdentifier GetVideoCall(std::uint32_t osSession) const;
    // The meeting that the OS session hosts; none when it hosts none.
    std::optional<klhelper::MeetingIdentifier> GetHostedMeeting(std::uint32_t osSession) const;

private:
    struct ByNumber
    {
        bool operator()(const klhelper::MeetingIdentifier& a,
                        const klhelper::MeetingIdentifier& b) const
        {
            return a.GetNumber() < b.GetNumber();
        }
    };
    using Slot = std::optional<klhelper::MeetingIdentifier>;

    static bool Holds(const std::map<std::uint32_t, Slot>& slots, std::uint32_t osSession,
                      std::int32_t number);
    void LogState() const;

    mutable std::recursive_mutex m_lock;
    std::map<std::uint32_t, std::int32_t> m_incomingRemoteControl;
    std::map<std::uint32_t, Slot> m_hostedMeetings;
    std::map<std::uint32_t, std::set<klhelper::MeetingIdentifier, ByNumber>> m_joinedMeetings;
    std::map<std::uint32_t, Slot> m_videoCalls;
};

}  // namespace klnetwork
