// Network sessions of one meeting, each with its persistent participant
// manager, routed by a meeting control as the router does: no participant
// can make the others take a change in another participant's name.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "participants/CParticipant.h"
#include "tests/network/meeting/MeetingWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/RecordingRemoteSender.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"

namespace klnetwork
{
namespace meetingcontrolsourcestest
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Manager = CPersistentParticipantManager;

// The role values the joins below use: A joins with 4 and is then expected as the admin PM, B and
// C join with 2.
constexpr std::uint32_t kOrganizer = 4;
constexpr std::uint32_t kSpectator = 2;

// The real control with its one missing piece filled in. What it routes and refuses in these tests
// is therefore the base class's own behaviour.
class RoutingControl : public klasiolib::CMeetingControl
{
public:
    // It starts active, so a command is carried out when it arrives; in ModeAchieving it would be
    // held back instead. The factories are the ordinary ones, so streams and participant routers
    // are real too.
    RoutingControl()
        : CMeetingControl(klasiolib::ModeActive, 7,
                          std::make_shared<klasiolib::CDirectStreamWriterFactory>(),
                          std::make_shared<klasiolib::CDirectStreamReaderFactory>(),
                          std::make_shared<klasiolib::CParticipantRouterFactory>(),
                          std::make_shared<klasiolib::CPriorizedCommandFactory>(), 1)
    {
    }
    // An empty text will do, because no test here looks at the connection of a participant.
    std::wstring GetConnectionInfo(const std::shared_ptr<klasiolib::IRemoteSender>&) override
    {
        return L"";
    }
};

// The sessions' meeting commands go to the control through each session's
// own remote sender; what the control sends a participant goes to that
// session's receiver. Pump delivers in turn until nothing is left, so that
// nothing runs inside the control's lock.
struct RoutedMeeting
{
    // A plain signals2 connection stays connected when it is destroyed, and the filters capture
    // this object. Without the loop, a session that sends while it is torn down would write into
    // queues that are already gone, since members die in reverse order of declaration.
    ~RoutedMeeting()
    {
        for (auto& connection : connections)
        {
            connection.disconnect();
        }
    }

    // Builds one session and wires both directions: its outgoing meeting commands go to
    // `toControl`, and what the control sends it goes to `toSessions`. The returned index is the
    // address used by both queues and by the other methods.
    std::size_t AddSession(std::int32_t high)
    {
        // Taken before the session is stored, this is the position the session will have.
        // `senders` and `sessions` grow together, so one index serves both.
        const std::size_t index = sessions.size();
        // Each session gets a number of its own: 700, 701 and 702 for the three sessions of a
        // test.
        auto session = kltest::MakeRoutedMeetingSession(700 + static_cast<int>(index));
        session->participantIdentifier = ParticipantIdentifier(high, session->sessionID);
        // The manager must carry the same identifier as the session, since `Id` reads the
        // session's and the joins and changes are built from it.
        session->participantManager->SetMyParticipantIdentifier(session->participantIdentifier);
        // Meeting control packets are queued and answered with true; for other packet types the
        // filter answers false and queues nothing.
        connections.push_back(session->setup->commandSender->GetFilterSignal().connect(
            [this, index](const klhelper::CCommand& packet)
            {
                if (packet.GetCommandType() != klhelper::CMD_MEETING_CONTROL)
                {
                    return false;
                }
                toControl.emplace_back(index, packet);
                return true;
            }));
        auto sender = std::make_shared<kltest::RecordingRemoteSender>();
        // The packet is a reference that belongs to the caller, so the queue stores its own copy
        // together with the index.
        sender->SetForward([this, index](const klhelper::CCommand& packet)
                           { toSessions.emplace_back(index, packet); });
        senders.push_back(sender);
        // Started after both routes are in place, so anything the session sends while starting is
        // already caught. It is stored in `sessions` one line later, which is early enough: the
        // queues hold just the index, and `Pump` looks the session up when it delivers.
        kltest::StartRoutedMeetingSession(*session);
        sessions.push_back(session);
        return index;
    }

    // The index is not checked; it must come from `AddSession` of the same meeting.
    Manager& At(std::size_t index) { return *sessions[index]->participantManager; }
    ParticipantIdentifier Id(std::size_t index) const
    {
        return sessions[index]->participantIdentifier;
    }

    // The participant's join as its session tells the control.
    void Join(std::size_t index, std::uint32_t roles, const std::wstring& name)
    {
        // Type 4 in class 6 is the command that adds a participant. The record written into it
        // carries the identifier, roles and name.
        BCommand join(4, 6, nullptr);
        klhelper::CParticipant(Id(index), roles, name, std::nullopt, true, 2, {}, 0, "")
            .WriteToCommand(join);
        // Put directly into the control's queue, so the session's own sender and filter play no
        // part in the join.
        Through(index, join);
    }

    // A meeting command as it arrives from the session of `index`.
    void Through(std::size_t index, const BCommand& command)
    {
        // The index says which session the command arrives from, independently of the sender named
        // inside it. Since `Pump` runs before returning, the caller sees the state after all
        // answers and their consequences have been delivered.
        const auto bytes = command.Serialize();
        toControl.emplace_back(
            index, klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length()));
        Pump();
    }

    void Pump()
    {
        // A delivery on one side may queue new packets for the other, so the outer loop repeats
        // until both queues are empty at the same time.
        while (!toControl.empty() || !toSessions.empty())
        {
            while (!toControl.empty())
            {
                // Taken out of the queue before the call, because handling it may append further
                // entries to this same queue.
                const auto next = std::move(toControl.front());
                toControl.pop_front();
                // The sender passed here is how the control knows the session a command came
                // through, whatever identifier the command claims in its parameters.
                control->CmdMeetingControl(next.second, senders[next.first], nullptr, false, {},
                                           {});
            }
            while (!toSessions.empty())
            {
                const auto next = std::move(toSessions.front());
                toSessions.pop_front();
                sessions[next.first]->setup->commandReceiver->ReceiveCCommand(next.second);
            }
        }
    }

    // As the first member it is constructed before the control and the sessions and destroyed
    // after them.
    kltest::SessionEnvironmentDouble environment;
    std::shared_ptr<RoutingControl> control = std::make_shared<RoutingControl>();
    std::vector<std::shared_ptr<KLSessionInformation>> sessions;
    std::vector<std::shared_ptr<kltest::RecordingRemoteSender>> senders;
    std::vector<boost::signals2::connection> connections;
    // Each entry pairs the index of the originating session with its packet; in `toSessions` the
    // index is that of the receiver.
    std::deque<std::pair<std::size_t, klhelper::CCommand>> toControl;
    std::deque<std::pair<std::size_t, klhelper::CCommand>> toSessions;
};

// B's commands claiming the organiser A as their sender, confirmed for the
// whole meeting, change nothing at A or at C; the same commands from A are
// taken by the others.
TEST(MeetingControlSourcesTest, ChangesClaimingTheOrganiserAreTakenOnlyFromItsSession)
{
    constexpr std::uint32_t kSubject = 2;
    constexpr std::uint32_t kAccessSubject = 4;
    // What one forwarded change sets, and whether a manager holds it.
    struct Case
    {
        const char* name;
        // A function rather than a finished command, because the identifiers it needs exist only
        // once the sessions of a run have been added.
        std::function<BCommand(RoutedMeeting&)> build;
        // Asked of all three managers twice, before the command to show the change is absent and
        // afterwards to see who took it.
        std::function<bool(RoutedMeeting&, Manager&)> holds;
    };
    // These match the order of the `AddSession` calls below: the session added with 10 gets index
    // 0, 20 gets 1 and 30 gets 2.
    const std::size_t a = 0, b = 1, c = 2;
    // The setting's value opposite to the one the meeting starts with.
    bool wantedSetting = false;
    const Case cases[] = {
        {"rights",
         [&](RoutedMeeting& m) { return Manager::BuildRightsCommand(m.Id(c), kSubject, 7); },
         [&](RoutedMeeting& m, Manager& at) { return at.GetRights(m.Id(c), kSubject) == 7; }},
        {"access rule",
         [&](RoutedMeeting& m)
         {
             // The rule is set for C and lists B, and the check below looks for exactly this pair.
             return Manager::BuildAccessRuleCommand(m.Id(c), kAccessSubject, Manager::RuleListed,
                                                    {m.Id(b)});
         },
         [&](RoutedMeeting& m, Manager& at)
         {
             const auto rule = at.GetAccessRule(m.Id(c), kAccessSubject);
             return rule && rule->type == Manager::RuleListed && rule->participants.count(m.Id(b));
         }},
        {"participant record",
         [&](RoutedMeeting& m)
         {
             // Would raise B from spectator, role 2, to organiser, role 4.
             return Manager::BuildParticipantRecord(
                 m.Id(b), klhelper::CParticipant(m.Id(b), kOrganizer, L"B", std::nullopt, true, 2,
                                                 {}, 0, ""));
         },
         [&](RoutedMeeting& m, Manager& at)
         { return at.GetParticipant(m.Id(b)).GetRoles() == kOrganizer; }},
        {"meeting setting",
         [&](RoutedMeeting& m)
         {
             // Read from the running meeting, so the wanted value differs from C's present one
             // whatever the default is. `build` must therefore run before `holds`, which compares
             // with `wantedSetting`.
             wantedSetting = !m.At(c).GetMeetingSetting(Manager::kSettingShowEverybody);
             return Manager::BuildMeetingSettingCommand(Manager::kSettingShowEverybody,
                                                        wantedSetting);
         },
         [&](RoutedMeeting&, Manager& at)
         { return at.GetMeetingSetting(Manager::kSettingShowEverybody) == wantedSetting; }},
    };
    for (const Case& test : cases)
    {
        for (const std::size_t through : {b, a})
        {
            SCOPED_TRACE(std::string(test.name) + (through == b ? " through B" : " through A"));
            // Four changes through two sessions make eight runs, each in a new meeting, so a
            // change taken in one run cannot pass for the result of the next.
            RoutedMeeting meeting;
            meeting.AddSession(10);
            meeting.AddSession(20);
            meeting.AddSession(30);
            meeting.Join(a, kOrganizer, L"A");
            meeting.Join(b, kSpectator, L"B");
            meeting.Join(c, kSpectator, L"C");
            // Preconditions: C must already know A as the admin PM and see all three participants,
            // or a refusal later could have another cause.
            ASSERT_EQ(meeting.At(c).GetAdminPM(), meeting.Id(a));
            ASSERT_EQ(meeting.At(c).GetParticipantCount(), 3U);
            BCommand forged = test.build(meeting);
            for (const std::size_t at : {a, b, c})
            {
                // No manager may hold the change yet; otherwise finding it afterwards would prove
                // nothing.
                ASSERT_FALSE(test.holds(meeting, meeting.At(at))) << at;
            }
            // Opened after the joins, so the count below covers just the one command under test.
            kltest::LogFileCapture log(klhelper::LogLevelError);
            // The command is the same in both runs: confirmed, A as sender in parameter 1,
            // everybody as target in parameter 2. Just the session it goes through differs.
            forged.AddParamUInt(Manager::kParamDistribution, Manager::kConfirmed);
            forged.AddParam(1, klhelper::SerializeParticipantIdentifier(meeting.Id(a)));
            forged.AddParam(2, klhelper::SerializeParticipantIdentifier(Manager::kAllParticipants));
            meeting.Through(through, forged);
            // Sent by A, the others take it (A sends nothing to itself).
            EXPECT_EQ(test.holds(meeting, meeting.At(c)), through == a);
            EXPECT_EQ(test.holds(meeting, meeting.At(b)), through == a);
            EXPECT_FALSE(test.holds(meeting, meeting.At(a)));
            // B's attempt leaves exactly one error and A's none, so the drop is reported once and
            // not again for each participant.
            EXPECT_EQ(log.CountContaining("through another session, RemoteSessionID 0, dropped"),
                      through == b ? 1U : 0U)
                << log.Text();
        }
    }
}

// Joining as the control plays it, the admin PM's first changes for a
// joiner come before its nomination: each joiner takes them all the same,
// with nothing refused on the way.
TEST(MeetingControlSourcesTest, JoinersTakeWhatTheAdminPMSentBeforeItsNomination)
{
    RoutedMeeting meeting;
    // All sessions exist before the first join. A joins first, so an organiser is present when B
    // and C arrive.
    const std::size_t a = meeting.AddSession(10);
    const std::size_t b = meeting.AddSession(20);
    const std::size_t c = meeting.AddSession(30);
    // Opened before the joins and at warning level, since what is logged while joining is the very
    // thing this test checks.
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    // Each join is pumped until nothing is left, so B has fully arrived before C's join begins.
    meeting.Join(a, kOrganizer, L"A");
    meeting.Join(b, kSpectator, L"B");
    meeting.Join(c, kSpectator, L"C");
    EXPECT_EQ(log.CountContaining("not accepted"), 0U) << log.Text();
    // A serves as the reference: B and C must agree with it about every participant, themselves
    // included.
    for (const std::size_t joiner : {b, c})
    {
        EXPECT_EQ(meeting.At(joiner).GetAdminPM(), meeting.Id(a));
        EXPECT_EQ(meeting.At(joiner).GetParticipantCount(), 3U);
        for (const std::size_t of : {a, b, c})
        {
            EXPECT_EQ(meeting.At(joiner).GetParticipant(meeting.Id(of)).GetRoles(),
                      meeting.At(a).GetParticipant(meeting.Id(of)).GetRoles());
            // Subjects 0 to 15 for three participants at two joiners make 96 comparisons, so one
            // change lost on the way shows with its joiner, participant and subject.
            for (std::uint32_t subject = 0; subject < 16; ++subject)
            {
                EXPECT_EQ(meeting.At(joiner).GetRights(meeting.Id(of), subject),
                          meeting.At(a).GetRights(meeting.Id(of), subject))
                    << joiner << " of " << of << " subject " << subject;
            }
        }
    }
}

}  // namespace meetingcontrolsourcestest
}  // namespace klnetwork
