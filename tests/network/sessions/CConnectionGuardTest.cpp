// The connection guard's rules per OS session, the tickets it hands out and
// the state lines it logs after each change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "network/sessions/guard/CConnectionGuard.h"
#include "tests/support/LogFileCapture.h"

namespace klnetwork
{
namespace guardtest
{

klhelper::MeetingIdentifier Meeting(int number)
{
    return klhelper::MeetingIdentifier(L"m" + std::to_wstring(number));
}

// The guard's state lines logged since the capture began.
std::vector<std::string> StateLines(const kltest::LogFileCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
    {
        const auto at = line.find("ConnectionGuard: ");
        if (at != std::string::npos)
        {
            lines.push_back(line.substr(at));
        }
    }
    return lines;
}

TEST(CConnectionGuardTest, TheRulesPerOSSessionWithTheStateTheyLeave)
{
    struct Case
    {
        const char* name;
        std::function<void(CConnectionGuard&)> check;
        // The state lines after the last change.
        std::vector<std::string> finalState;
    };
    const Case cases[] = {
        {"a hosted meeting blocks incoming remote control in its OS session only",
         [](CConnectionGuard& guard)
         {
             GuardTicket host;
             auto meeting = Meeting(7);
             ASSERT_TRUE(guard.TrySetHostMeeting(501, host, meeting));
             EXPECT_EQ(host.kind, GuardTicket::HostedMeeting);
             GuardTicket here;
             GuardTicket there;
             EXPECT_FALSE(guard.RegisterIncomingRemoteControl(501, here));
             EXPECT_EQ(here.kind, GuardTicket::None);
             EXPECT_TRUE(guard.RegisterIncomingRemoteControl(502, there));
             EXPECT_EQ(there.kind, GuardTicket::IncomingRemoteControl);
         },
         {"ConnectionGuard: hosted meetings in sessions: 501(m00-000-007)",
          "ConnectionGuard: incoming remote control in sessions: 502(1)"}},
        {"two remote-control sessions count two; one released leaves one",
         [](CConnectionGuard& guard)
         {
             GuardTicket first;
             GuardTicket second;
             ASSERT_TRUE(guard.RegisterIncomingRemoteControl(501, first));
             // A ticket already registered is not counted twice.
             ASSERT_TRUE(guard.RegisterIncomingRemoteControl(501, first));
             ASSERT_TRUE(guard.RegisterIncomingRemoteControl(501, second));
             EXPECT_EQ(guard.IncomingRemoteControlCount(501), 2);
             guard.Release(501, first);
             EXPECT_EQ(first.kind, GuardTicket::None);
             EXPECT_EQ(guard.IncomingRemoteControlCount(501), 1);
             EXPECT_TRUE(guard.HasIncomingRemoteControl(501));
             // Hosting waits until the last one is gone.
             GuardTicket host;
             auto meeting = Meeting(8);
             EXPECT_FALSE(guard.TrySetHostMeeting(501, host, meeting));
         },
         {"ConnectionGuard: incoming remote control in sessions: 501(1)"}},
        {"hosting a joined meeting moves it out of the joined set",
         [](CConnectionGuard& guard)
         {
             GuardTicket ticket;
             ASSERT_TRUE(guard.TryJoinMeeting(501, Meeting(7), ticket));
             GuardTicket again;
             EXPECT_FALSE(guard.TryJoinMeeting(501, Meeting(7), again));
             EXPECT_EQ(again.kind, GuardTicket::None);
             // The argument is overwritten with the ticket's meeting.
             auto argument = Meeting(99);
             ASSERT_TRUE(guard.TrySetHostMeeting(501, ticket, argument));
             EXPECT_EQ(argument.GetNumber(), 7);
             EXPECT_EQ(ticket.kind, GuardTicket::HostedMeeting);
             EXPECT_EQ(ticket.meeting.GetNumber(), 7);
             // A second hosting in the OS session is refused.
             GuardTicket other;
             auto second = Meeting(9);
             EXPECT_FALSE(guard.TrySetHostMeeting(501, other, second));
         },
         {"ConnectionGuard: hosted meetings in sessions: 501(m00-000-007)"}},
        {"the video call of the OS session cannot be joined as a meeting",
         [](CConnectionGuard& guard)
         {
             GuardTicket call;
             ASSERT_TRUE(guard.TryJoinVideoCall(501, Meeting(5), call));
             GuardTicket join;
             EXPECT_FALSE(guard.TryJoinMeeting(501, Meeting(5), join));
             EXPECT_TRUE(guard.TryJoinMeeting(501, Meeting(6), join));
             // One video call per OS session.
             GuardTicket second;
             EXPECT_FALSE(guard.TryJoinVideoCall(501, Meeting(4), second));
             EXPECT_EQ(guard.GetVideoCall(501).GetNumber(), 5);
         },
         {"ConnectionGuard: joined meetings in sessions: 501(m00-000-006)",
          "ConnectionGuard: joined VC in sessions: 501(m00-000-005)"}},
        {"releasing a video-call ticket of another meeting keeps the call",
         [](CConnectionGuard& guard)
         {
             GuardTicket call;
             ASSERT_TRUE(guard.TryJoinVideoCall(501, Meeting(5), call));
             GuardTicket stale;
             stale.kind = GuardTicket::VideoCall;
             stale.meeting = Meeting(6);
             guard.Release(501, stale);
             EXPECT_EQ(stale.kind, GuardTicket::None);
             EXPECT_EQ(stale.meeting.GetNumber(), 0);
             EXPECT_EQ(guard.GetVideoCall(501).GetNumber(), 5);
         },
         {"ConnectionGuard: joined VC in sessions: 501(m00-000-005)"}},
        {"a joined meeting is promoted to the video call and the host hands over",
         [](CConnectionGuard& guard)
         {
             GuardTicket joined;
             ASSERT_TRUE(guard.TryJoinMeeting(501, Meeting(3), joined));
             GuardTicket notJoined;
             EXPECT_FALSE(guard.PromoteToVideoCall(501, Meeting(4), notJoined));
             ASSERT_TRUE(guard.PromoteToVideoCall(501, Meeting(3), joined));
             EXPECT_EQ(joined.kind, GuardTicket::VideoCall);
             GuardTicket host;
             auto meeting = Meeting(12);
             ASSERT_TRUE(guard.TrySetHostMeeting(502, host, meeting));
             guard.HostToJoined(502, host);
             EXPECT_EQ(host.kind, GuardTicket::JoinedMeeting);
             EXPECT_EQ(host.meeting.GetNumber(), 12);
         },
         {"ConnectionGuard: joined meetings in sessions: 502(m00-000-012)",
          "ConnectionGuard: joined VC in sessions: 501(m00-000-003)"}},
        {"a move counts the remote control in the new OS session",
         [](CConnectionGuard& guard)
         {
             GuardTicket first;
             GuardTicket moved;
             ASSERT_TRUE(guard.RegisterIncomingRemoteControl(501, first));
             ASSERT_TRUE(guard.RegisterIncomingRemoteControl(501, moved));
             guard.MoveIncomingRemoteControl(501, 502, moved);
             EXPECT_EQ(guard.IncomingRemoteControlCount(501), 1);
             EXPECT_EQ(guard.IncomingRemoteControlCount(502), 1);
             EXPECT_EQ(moved.kind, GuardTicket::IncomingRemoteControl);
         },
         {"ConnectionGuard: incoming remote control in sessions: 501(1) 502(1)"}},
        {"an unnumbered video call is replaced by the number the master gave",
         [](CConnectionGuard& guard)
         {
             GuardTicket call;
             ASSERT_TRUE(guard.TryJoinVideoCall(501, GuardTicket::Placeholder(), call));
             guard.UpdateVideoCall(501, Meeting(21), call);
             EXPECT_EQ(guard.GetVideoCall(501).GetNumber(), 21);
             EXPECT_EQ(call.meeting.GetNumber(), 21);
         },
         {"ConnectionGuard: joined VC in sessions: 501(m00-000-021)"}},
        {"everything released leaves no restrictions",
         [](CConnectionGuard& guard)
         {
             GuardTicket remote;
             GuardTicket host;
             GuardTicket joined;
             GuardTicket nothing;
             auto meeting = Meeting(7);
             ASSERT_TRUE(guard.RegisterIncomingRemoteControl(502, remote));
             ASSERT_TRUE(guard.TrySetHostMeeting(501, host, meeting));
             ASSERT_TRUE(guard.TryJoinMeeting(501, Meeting(8), joined));
             guard.Release(501, nothing);
             guard.Release(502, remote);
             guard.Release(501, host);
             guard.Release(501, joined);
             GuardTicket again;
             EXPECT_TRUE(guard.RegisterIncomingRemoteControl(501, again));
             guard.Release(501, again);
         },
         {"ConnectionGuard: no restrictions"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CConnectionGuard guard;
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        c.check(guard);
        const auto lines = StateLines(log);
        ASSERT_GE(lines.size(), c.finalState.size());
        EXPECT_EQ(std::vector<std::string>(
                      lines.end() - static_cast<std::ptrdiff_t>(c.finalState.size()), lines.end()),
                  c.finalState);
    }
}

}  // namespace guardtest
}  // namespace klnetwork
