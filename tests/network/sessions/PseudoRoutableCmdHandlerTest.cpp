// The pseudo-routable command handler: where the session's meeting commands
// go with and without a local meeting router, which meeting-control payloads
// reach the meeting command receiver, the router's mode, and the report of a
// meeting still running here when the session ends, as the master's
// keep-alive server receives it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/CPseudoRouter.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/network/keepalive/KeepAliveClientWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/network/SessionFakes.h"
#include "tests/transport/SessionTestSupport.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/base/AsioLibError.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

namespace klnetwork
{
namespace pseudoroutertest
{

// Notes every command with the priority it was queued with.
class RecordingCommandSender : public CCommandSender
{
public:
    using CCommandSender::CCommandSender;
    void SendCommand(const klhelper::CCommand& command, Completion, Completion,
                     int priority) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sent.emplace_back(command.GetCommandType(), priority);
    }
    std::vector<std::pair<std::uint16_t, int>> Sent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return sent;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sent.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::uint16_t, int>> sent;
};

struct MeetingSession
{
    std::shared_ptr<KLSessionInformation> session =
        KLSessionInformationManager::GetInstance().CreateSession(0);
    std::shared_ptr<RecordingCommandSender> sender =
        std::make_shared<RecordingCommandSender>(*session);
    // What reached the meeting-command receiver.
    std::vector<klhelper::BCommand> meetingCommands;
    boost::signals2::connection received;

    MeetingSession()
    {
        session->osSession = 7101;
        session->setup->commandSender = sender;
        received = session->setup->meetingCommandReceiver->GetPreSignal().connect(
            [this](klhelper::BCommand& command) { meetingCommands.push_back(command); });
    }
    // The session record outlives this object, and the pseudo router posts
    // its deliveries to the I/O worker: the slot goes first, then what was
    // on its way has run.
    ~MeetingSession()
    {
        received.disconnect();
        kltest::WaitForIOWorker();
    }
    PseudoRoutableCmdHandler& Handler() { return *session->setup->pseudoRoutableCmdHandler; }
    // The own participant with these role bits, in a list this side
    // administers.
    void SetOwnRoles(std::uint32_t roles)
    {
        CPersistentParticipantManager& participants = *session->participantManager;
        const klhelper::ParticipantIdentifier own(4711, session->sessionID);
        participants.SetMyParticipantIdentifier(own);
        participants.NominateSelfAsAdmin();
        participants.SendParticipantUpdate(
            own, klhelper::CParticipant(own, roles, L"Host", std::nullopt, true, 2, {}, 0, ""));
    }
};

klhelper::CCommand MeetingControl(const std::vector<std::uint8_t>& payload)
{
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, payload.data(),
                              static_cast<std::uint32_t>(payload.size()));
}

std::vector<std::uint8_t> RecordBytes(const klhelper::BCommand& command)
{
    const auto bytes = command.Serialize();
    return std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + bytes.Length());
}

TEST(PseudoRoutableCmdHandlerTest, WithoutARouterCommandsGoOutThroughTheCommandSender)
{
    kltest::SessionEnvironmentDouble environment;
    MeetingSession meeting;
    // The session's record offers the handler to the meeting login.
    EXPECT_EQ(meeting.session->pseudoRouter.get(), &meeting.Handler());
    ASSERT_NE(meeting.Handler().GetPseudoRouter(), nullptr);
    // Until the session decides, the router holds the meeting's commands:
    // the partner's wait, this side's go to the partner at once.
    EXPECT_TRUE(meeting.Handler().IsPseudoRouterActive());
    klhelper::BCommand early(3, 6, nullptr);
    early.AddParamUInt(4, 0);
    EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
        MeetingControl(RecordBytes(early))));
    EXPECT_TRUE(meeting.meetingCommands.empty());
    meeting.Handler().SendCCommand(MeetingControl(RecordBytes(early)), nullptr, nullptr);
    const std::vector<std::pair<std::uint16_t, int>> relayed = {
        {klhelper::CMD_MEETING_CONTROL, 1003}};
    EXPECT_EQ(meeting.sender->Sent(), relayed);

    // Not running the meeting, the session hands what the partner sent to
    // this side.
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    meeting.Handler().StopPseudoRouter();
    EXPECT_EQ(meeting.Handler().GetPseudoRouter(), nullptr);
    EXPECT_FALSE(meeting.Handler().IsPseudoRouterActive());
    EXPECT_EQ(log.CountContaining("StopPseudoRouter(): PseudoRouter has been stopped"), 1U);
    ASSERT_EQ(meeting.meetingCommands.size(), 1U);
    EXPECT_EQ(meeting.meetingCommands[0].GetCommandType(), 3);
    meeting.meetingCommands.clear();
    meeting.sender->Clear();
    // Starting without a router does nothing.
    meeting.Handler().StartPseudoRouter();
    EXPECT_FALSE(meeting.Handler().IsPseudoRouterActive());

    const klhelper::CCommand command(klhelper::CMD_DATA_STREAM, nullptr, 0);
    meeting.Handler().SendCCommand(command, nullptr, nullptr);
    meeting.Handler().SendCCommandDirect(command, nullptr, nullptr);
    const std::vector<std::pair<std::uint16_t, int>> expected = {{klhelper::CMD_DATA_STREAM, 1003},
                                                                 {klhelper::CMD_DATA_STREAM, 1003}};
    EXPECT_EQ(meeting.sender->Sent(), expected);

    // The partner's meeting control still reaches the local side.
    // Router commands carry their error (parameter 4); the stream manager
    // takes those without one.
    klhelper::BCommand record(3, 6, nullptr);
    record.AddParamUInt(4, 0);
    EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
        MeetingControl(RecordBytes(record))));
    ASSERT_EQ(meeting.meetingCommands.size(), 1U);
    EXPECT_EQ(meeting.meetingCommands[0].GetCommandType(), 3);
}

TEST(PseudoRoutableCmdHandlerTest, OnlyAPayloadOfExactlyOneRecordReachesTheMeetingReceiver)
{
    kltest::SessionEnvironmentDouble environment;
    klhelper::BCommand record(5, 6, nullptr);
    record.AddParamUInt(1, 77);
    record.AddParamUInt(4, 0);
    const std::vector<std::uint8_t> whole = RecordBytes(record);
    std::vector<std::uint8_t> trailing = whole;
    trailing.push_back(0);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 1);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool delivered;
    };
    const Case cases[] = {
        {"whole", whole, true},
        {"trailing byte", trailing, false},
        {"cut short", cut, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeetingSession meeting;
        meeting.Handler().StopPseudoRouter();
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        EXPECT_TRUE(
            meeting.session->setup->commandReceiver->ReceiveCCommand(MeetingControl(c.payload)));
        EXPECT_EQ(meeting.meetingCommands.size(), c.delivered ? 1U : 0U);
        if (c.delivered)
        {
            EXPECT_EQ(meeting.meetingCommands[0].GetParamUInt(1).second, 77U);
        }
        EXPECT_EQ(log.CountContaining("ForwardCCommandToLocal(): deserialize failed!"),
                  c.delivered ? 0U : 1U);
    }
}

TEST(PseudoRoutableCmdHandlerTest,
     TheMeetingReceiverLogsACommitControlAndDataStreamsGoToTheStreamManager)
{
    kltest::SessionEnvironmentDouble environment;
    MeetingSession meeting;
    meeting.Handler().StopPseudoRouter();
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    klhelper::BCommand commit(7, 6, nullptr);
    commit.AddParamUInt(100, 3);
    commit.AddParamUInt(4, 0);
    EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
        MeetingControl(RecordBytes(commit))));
    EXPECT_EQ(log.CountContaining("DefaultHandler(): MeetingCommitControl state=3"), 1U);

    const std::uint8_t packet[] = {1, 2, 3};
    EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
        klhelper::CCommand(klhelper::CMD_DATA_STREAM, packet, sizeof(packet))));
    // The stream manager takes it apart on its strand and finds it too short.
    EXPECT_TRUE(log.WaitForLine("IncomingStreamCommand(): cmd.ulLength=3, but headerlen=513"));

    // Without a participant manager a meeting command is dropped, loudly;
    // without its error parameter the stream manager drops it first.
    meeting.session->participantManager.reset();
    klhelper::BCommand added(4, 6, nullptr);
    added.AddParamUInt(4, 0);
    EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
        MeetingControl(RecordBytes(added))));
    EXPECT_EQ(log.CountContaining("no participant manager, command type 4 dropped"), 1U);
    EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
        MeetingControl(RecordBytes(klhelper::BCommand(4, 6, nullptr)))));
    EXPECT_EQ(log.CountContaining("received MeetingCommand without error parameter"), 1U);
}

TEST(PseudoRoutableCmdHandlerTest, TheHostRolesStartTheRouterInHostMode)
{
    kltest::SessionEnvironmentDouble environment;
    struct Case
    {
        std::uint32_t roles;
        int mode;
    };
    const Case cases[] = {{0x00, 1}, {0x03, 2}, {0x07, 2}, {0x13, 1}, {0x01, 1}, {0xE3, 2}};
    for (const Case& c : cases)
    {
        MeetingSession meeting;
        meeting.session->ownID = 4711;
        meeting.SetOwnRoles(c.roles);
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        meeting.Handler().StartPseudoRouter();
        EXPECT_TRUE(meeting.Handler().IsPseudoRouterActive()) << c.roles;
        const std::string line = "client 4711, mode " + std::to_string(c.mode);
        EXPECT_EQ(log.CountContaining(line), 1U) << c.roles;

        const auto control = meeting.Handler().GetPseudoRouter()->GetPseudoRoutingSession();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetMeetingKind(), static_cast<std::uint32_t>(c.mode));

        // While active, this side's meeting commands go to the router's
        // meeting control, not to the partner.
        meeting.Handler().SendCCommand(
            klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, nullptr, 0), nullptr, nullptr);
        EXPECT_TRUE(meeting.sender->Sent().empty());
        EXPECT_EQ(log.CountContaining("CmdMeetingControl() deserialize CCommand: len=0"), 1U);
    }
}

// A router server that asks for the meeting gets its state through the
// session's command sender (this session has no transport session to pin,
// so at once); from then on the session's meeting commands pass the
// router by, both ways.
TEST(PseudoRoutableCmdHandlerTest, AMeetingHandedOverToTheRouterPassesTheRouterBy)
{
    kltest::SessionEnvironmentDouble environment;
    MeetingSession meeting;
    meeting.Handler().StartPseudoRouter();
    klhelper::BCommand own(4, 6, nullptr);
    own.AddParam(1,
                 klhelper::SerializeParticipantIdentifier(klhelper::ParticipantIdentifier(1, 1)));
    meeting.Handler().SendCCommand(MeetingControl(RecordBytes(own)), nullptr, nullptr);
    kltest::WaitForIOWorker();
    meeting.meetingCommands.clear();
    meeting.sender->Clear();

    klhelper::BCommand request(7, 6, nullptr);
    request.AddParamUInt(100, 1);
    EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
        MeetingControl(RecordBytes(request))));
    EXPECT_FALSE(meeting.Handler().IsPseudoRouterActive());
    // Begin, this side's participant, end.
    const std::vector<std::pair<std::uint16_t, int>> replay(3,
                                                            {klhelper::CMD_MEETING_CONTROL, 1003});
    EXPECT_EQ(meeting.sender->Sent(), replay);
    meeting.sender->Clear();

    klhelper::BCommand record(3, 6, nullptr);
    record.AddParamUInt(4, 0);
    EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
        MeetingControl(RecordBytes(record))));
    ASSERT_EQ(meeting.meetingCommands.size(), 1U);
    EXPECT_EQ(meeting.meetingCommands[0].GetCommandType(), 3);
    meeting.Handler().SendCCommand(MeetingControl(RecordBytes(record)), nullptr, nullptr);
    const std::vector<std::pair<std::uint16_t, int>> direct = {
        {klhelper::CMD_MEETING_CONTROL, 1003}};
    EXPECT_EQ(meeting.sender->Sent(), direct);
}

// On a direct UDP carrier, the state waits until the session is back on its
// router carrier, and the session stays there: the router takes the
// meeting's packets on it.
TEST(PseudoRoutableCmdHandlerTest, AHandOverOnUdpWaitsForTheRouterCarrierAndStaysOnIt)
{
    kltest::TransportEnvironment transport;
    kltest::SessionEnvironmentDouble environment;
    kltest::SwitchingPair pair;
    pair.AddStandIns(klasiolib::CarrierType_UdpToPartner);
    std::atomic<int> switched{0};
    pair.clientSession->GetCarrierContainer().StartCarrierSwitch(
        klasiolib::CarrierType_UdpToPartner, [&](bool ok) { switched = ok ? 1 : -1; });
    ASSERT_TRUE(kltest::WaitForTransport([&] { return switched != 0; }));
    ASSERT_EQ(switched, 1);

    MeetingSession meeting;
    meeting.session->setup->remoteSession = pair.clientSession;
    meeting.Handler().StartPseudoRouter();
    klhelper::BCommand request(7, 6, nullptr);
    request.AddParamUInt(100, 1);
    EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
        MeetingControl(RecordBytes(request))));
    EXPECT_FALSE(meeting.Handler().IsPseudoRouterActive());
    // Begin and end: this side's client had not joined.
    ASSERT_TRUE(kltest::WaitForTransport([&] { return meeting.sender->Sent().size() == 2; }));
    EXPECT_EQ(pair.clientSession->GetCurrentCarrierType(), klasiolib::CarrierType_Router);

    std::atomic<int> again{0};
    pair.clientSession->GetCarrierContainer().StartCarrierSwitch(
        klasiolib::CarrierType_UdpToPartner, [&](bool ok) { again = ok ? 1 : -1; });
    ASSERT_TRUE(kltest::WaitForTransport([&] { return again != 0; }));
    EXPECT_EQ(again, -1);
    EXPECT_EQ(pair.clientSession->GetCurrentCarrierType(), klasiolib::CarrierType_Router);
}

// Without a command sender nothing goes out, and each handler hears so once.
TEST(PseudoRoutableCmdHandlerTest, WithoutACommandSenderBothHandlersGetNoGatewaySession)
{
    kltest::SessionEnvironmentDouble environment;
    MeetingSession meeting;
    meeting.session->setup->commandSender = nullptr;
    std::mutex mutex;
    std::vector<boost::system::error_code> errors;
    const auto note = [&](const boost::system::error_code& error)
    {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(error);
    };
    meeting.Handler().SendCCommandDirect(klhelper::CCommand(klhelper::CMD_DATA_STREAM, nullptr, 0),
                                         note, note);
    kltest::WaitForIOWorker();
    std::lock_guard<std::mutex> lock(mutex);
    const auto failed = klasiolib::error::make_error_code(klasiolib::error::no_gateway_session);
    EXPECT_EQ(errors, std::vector<boost::system::error_code>(2, failed));
}

constexpr std::int32_t kReportOwnID = 5200;

TEST(PseudoRoutableCmdHandlerTest, ASessionWithARunningMeetingReportsItToTheMasterAtItsEnd)
{
    kltest::KeepAliveClientWorld world(kReportOwnID);
    world.MakeClient();
    world.master.Answer(world.ServerAnswer());
    CKeepAliveClientClient::SetInstance(world.client);
    world.client->Start();
    ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));
    kltest::SessionEnvironmentDouble environment;
    environment.settings = world.settings;

    // Each case finishes its session; only the last one has everything a
    // report needs.
    struct Case
    {
        const char* name;
        const wchar_t* identifier;
        std::uint32_t connectionNumber;
        bool started;
        bool endedBefore;
    };
    const Case cases[] = {
        {"support session", L"s12345", 0x0A0B0C0D, true, false},
        {"no connection number", L"m12345", 0, true, false},
        {"no meeting control", L"m12345", 0x0A0B0C0D, false, false},
        {"meeting already ended", L"m12345", 0x0A0B0C0D, true, true},
        {"running meeting", L"m654321", 0x0A0B0C0D, true, false},
    };
    std::shared_ptr<klnetwork::CPseudoRoutingSession> lastControl;
    std::vector<klasiolib::SParticipantStatistics> lastRecords;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeetingSession meeting;
        if (c.identifier[0] == L'm')
        {
            meeting.session->sessionIdentifier = klhelper::MeetingIdentifier(c.identifier);
        }
        else
        {
            meeting.session->sessionIdentifier = klhelper::SupportSessionIdentifier(c.identifier);
        }
        meeting.session->setup->SetConnectionNumber(c.connectionNumber);
        if (c.started)
        {
            meeting.Handler().StartPseudoRouter();
            lastControl = meeting.Handler().GetPseudoRouter()->GetPseudoRoutingSession();
            lastControl->SetClock([] { return 5000U; },
                                  [](std::chrono::milliseconds, std::function<void()>)
                                  { return std::shared_ptr<void>(); });
            // This side joins through its own client, the partner through
            // the network.
            klhelper::BCommand own(4, 6, nullptr);
            own.AddParam(1, klhelper::SerializeParticipantIdentifier(
                                klhelper::ParticipantIdentifier(4711, 1)));
            own.AddParamUInt(100, 4);
            meeting.Handler().SendCCommand(MeetingControl(RecordBytes(own)), nullptr, nullptr);
            klhelper::BCommand partner(4, 6, nullptr);
            partner.AddParam(1, klhelper::SerializeParticipantIdentifier(
                                    klhelper::ParticipantIdentifier(4712, 2)));
            EXPECT_TRUE(meeting.session->setup->commandReceiver->ReceiveCCommand(
                MeetingControl(RecordBytes(partner))));
            if (c.endedBefore)
            {
                lastControl->SetMode(klasiolib::ModeHandedOver);
            }
        }
        meeting.session->setup->sessionControl->FinishSession();
        if (lastControl)
        {
            lastRecords = lastControl->GetParticipantStatistics();
        }
    }
    // The session's end recorded everyone still present as removed.
    ASSERT_EQ(lastRecords.size(), 2U);
    for (const auto& record : lastRecords)
    {
        EXPECT_TRUE(record.removed);
    }
    EXPECT_EQ(lastRecords[0].roles, 4U);

    std::vector<klhelper::BCommand> reports;
    const auto collect = [&]
    {
        reports.clear();
        for (const auto& received : world.server->GetReceived())
        {
            if (received.command.GetCommandType() == klhelper::CMD_BUDDY)
            {
                const auto record = klasiolib::ReadBuddyPacket(received.command);
                if (record.GetCommandType() == 68)
                {
                    reports.push_back(record);
                }
            }
        }
        return !reports.empty();
    };
    ASSERT_TRUE(kltest::WaitForTransport(collect));
    // A report of an earlier case would have been sent before this one.
    ASSERT_EQ(reports.size(), 1U);
    const klhelper::BCommand& report = reports[0];
    EXPECT_EQ(report.GetParamUChar(klhelper::BCommand::kParamCommandClass).second, 3);
    EXPECT_EQ(report.GetParamUInt(1).second, 654321U);
    EXPECT_EQ(report.GetParamUInt(2).second, 2U);
    EXPECT_EQ(report.GetParamUInt(6).second, 0U);
    EXPECT_EQ(report.GetParamUInt(3).second, 0x0A0B0C0DU);
    EXPECT_EQ(report.GetParamUInt(8).second, 1U);
    const auto list = report.GetParam(4);
    std::vector<std::uint8_t> expected;
    for (const auto& record : lastRecords)
    {
        const auto bytes = klasiolib::SerializeParticipantStatistics(record);
        for (int i = 0; i < 4; ++i)
        {
            expected.push_back(static_cast<std::uint8_t>(bytes.Length() >> (8 * i)));
        }
        expected.insert(expected.end(), bytes.Data(), bytes.Data() + bytes.Length());
    }
    EXPECT_EQ(std::vector<std::uint8_t>(list.Data(), list.Data() + list.Length()), expected);

    CKeepAliveClientClient::SetInstance(nullptr);
}

}  // namespace pseudoroutertest
}  // namespace klnetwork
