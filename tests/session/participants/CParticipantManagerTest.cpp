#include "session/participants/CParticipantManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/wire/BCommand.h"
#include "session/CEventHub.h"
#include "session/connect/CConnectParam.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace klshared
{
namespace
{
using klhelper::BCommand;
using klhelper::DataStream;
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kSession = 4711;
const ParticipantIdentifier kMe(100, kSession);
const ParticipantIdentifier kAnn(200, kSession);
const ParticipantIdentifier kBob(300, kSession);

// One session: its connect parameters own the manager; the fake endpoint is
// the process's IPC link and the scripted network side feeds it.
class ParticipantManagerTest : public ::testing::Test
{
protected:
    ParticipantManagerTest()
        : endpoint(std::make_shared<kltest::FakeIpcEndpoint>(2, 1)),
          installed(endpoint),
          connectParam(CreateConnectParam(nullptr, false)),
          manager(connectParam->GetParticipantManager()),
          network(*endpoint, manager)
    {
        connectParam->sessionID = kSession;
        manager->SetMyParticipantIdentifier(kMe);
        manager->ConnectStreamRegistered([this](const DataStream& stream)
                                         { registered.push_back(stream.streamID); });
        manager->ConnectStreamClosed([this](const DataStream& stream)
                                     { closed.push_back(stream.streamID); });
        manager->ConnectSubscriberChanged(
            [this](const DataStream& stream, const ParticipantIdentifier& subscriber, bool on)
            { subscriptions.emplace_back(stream.streamID, subscriber, on); });
    }

    // Runs the synchronisation: the request, then the network side's state.
    void Synchronise(const std::vector<Script::Command>& state = {})
    {
        manager->StartFullSynchronisation(kSession);
        network.Play(state);
        network.Play(Script::SynchronizationComplete());
        endpoint->TakeSent();
    }

    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint;
    kltest::ScopedSessionEndpoint installed;
    std::shared_ptr<CConnectParam> connectParam;
    std::shared_ptr<CParticipantManager> manager;
    Script network;
    std::vector<std::uint32_t> registered;
    std::vector<std::uint32_t> closed;
    std::vector<std::tuple<std::uint32_t, ParticipantIdentifier, bool>> subscriptions;
};

TEST_F(ParticipantManagerTest, TheFullStateIsAskedForOnce)
{
    manager->StartFullSynchronisation(kSession);
    manager->StartFullSynchronisation(kSession);
    const std::vector<kltest::FakeIpcEndpoint::Sent> sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, 1u);
    EXPECT_FALSE(sent[0].withCallback);
    EXPECT_EQ(sent[0].command.GetCommandType(), 17);
    EXPECT_EQ(sent[0].command.GetParamUChar(254).second, 2);
    EXPECT_EQ(sent[0].command.GetParamUInt(252), std::make_pair(4u, kSession));
    EXPECT_EQ(manager->GetSynchronizationState(), 1u);

    // A synchronisation the network side started itself asks for nothing.
    const auto other = CreateConnectParam(nullptr, false);
    other->GetParticipantManager()->SetSynchronisationRunning();
    other->GetParticipantManager()->StartFullSynchronisation(kSession);
    EXPECT_TRUE(endpoint->TakeSent().empty());
    EXPECT_EQ(other->GetParticipantManager()->GetSynchronizationState(), 1u);
}

TEST_F(ParticipantManagerTest, ARecordedSynchronisationLeavesTheStateAndTellsEveryone)
{
    kltest::EventRecorder events(
        {EVENT_MEETING_NEW_PARTICIPANT, EVENT_MEETING_REMOVED_PARTICIPANT,
         EVENT_MEETING_RESTART_CACHED_STREAM, EVENT_MEETING_MODIFY_STREAM_RIGHT,
         EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, EVENT_MEETING_SETTINGS_CHANGE,
         EVENT_MEETING_PROPERTY_CHANGE, EVENT_MEETING_RESET_CACHED_STREAM,
         EVENT_MEETING_MODIFY_GENERAL_RIGHT});

    manager->StartFullSynchronisation(kSession);
    const std::vector<kltest::FakeIpcEndpoint::Sent> request = endpoint->TakeSent();
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].command.GetCommandType(), 17);
    EXPECT_EQ(request[0].command.GetParamUInt(252).second, kSession);
    const std::vector<int> results = network.Play({
        Script::Participant(kMe, 4, L"Me"),
        Script::Participant(kAnn, 1, L"Ann"),
        Script::Participant(kBob, 2, L"Bob", false),
        Script::RegisterStream(10, kAnn, klhelper::StreamType_Screen, 15),
        Script::RegisterStream(11, kMe, klhelper::StreamType_Chat),
        Script::Subscribe(10, kMe, true),
        Script::Subscribe(11, kAnn, true),
        Script::Subscribe(11, kBob, true),
        Script::Rights(kAnn, 11, 2),
        Script::GeneralRight(kBob, 6, true),
        Script::MeetingSetting(5, true),
        Script::MeetingWithStream(10, 10),
        Script::MeetingWithStream(14, 11),
    });
    EXPECT_EQ(results, std::vector<int>(13, 2));
    // Nothing is announced before the state is complete.
    EXPECT_TRUE(registered.empty());
    EXPECT_TRUE(subscriptions.empty());

    EXPECT_EQ(network.Play(Script::SynchronizationComplete()), 2);
    EXPECT_EQ(manager->GetSynchronizationState(), 2u);
    EXPECT_EQ(registered, (std::vector<std::uint32_t>{10, 11}));
    using Subscription = std::tuple<std::uint32_t, ParticipantIdentifier, bool>;
    EXPECT_EQ(subscriptions,
              (std::vector<Subscription>{{10, kMe, true}, {11, kAnn, true}, {11, kBob, true}}));
    EXPECT_EQ(network.Play(Script::RemoveParticipant(kBob)), 2);

    // The state the commands leave.
    EXPECT_EQ(manager->GetParticipantIdentifiers(),
              (std::vector<ParticipantIdentifier>{kMe, kAnn}));
    EXPECT_EQ(manager->GetPresenter(), kAnn);
    EXPECT_EQ(manager->GetRights(kAnn, 11), 2u);
    EXPECT_TRUE(manager->GetMeetingSetting(5));
    DataStream screen;
    ASSERT_EQ(manager->GetRegStream(10, screen), 2u);
    EXPECT_EQ(screen.source, kAnn);
    EXPECT_EQ(screen.streamType, 2u);
    EXPECT_EQ(screen.priority, 192);
    EXPECT_TRUE(screen.property102);
    // Parameter 103 is what the interface sends, not what it reads.
    EXPECT_FALSE(screen.restartCompression);
    EXPECT_EQ(screen.compression, 2u);
    EXPECT_TRUE(screen.cached);
    EXPECT_EQ(screen.requiredFeatures, 15u);
    EXPECT_EQ(screen.value108, 9u);
    EXPECT_EQ(manager->FindStreamId(kMe, 5), 11u);

    // Every event with its keys and their kinds.
    enum Kind
    {
        Int = IEventValue::KindInt,
        Int64 = IEventValue::KindInt64,
        Bool = IEventValue::KindBool
    };
    struct Key
    {
        std::int32_t key;
        Kind kind;
        std::int64_t value;
    };
    struct Expected
    {
        eEventType type;
        std::vector<Key> keys;
    };
    const auto participantEvents = [](ParticipantIdentifier id, std::int64_t roles, bool visible)
    {
        return std::vector<Expected>{
            {EVENT_MEETING_NEW_PARTICIPANT,
             {{1000, Int, kSession}, {1001, Int64, id.ToInt64()}, {1002, Int, roles}}},
            {EVENT_MEETING_PROPERTY_CHANGE,
             {{1000, Int, kSession},
              {1001, Int64, id.ToInt64()},
              {1002, Int, roles},
              {1003, Bool, visible}}}};
    };
    std::vector<Expected> expected;
    for (const auto& [id, roles, visible] :
         {std::make_tuple(kMe, 4, true), std::make_tuple(kAnn, 1, true),
          std::make_tuple(kBob, 2, false)})
    {
        const std::vector<Expected> pair = participantEvents(id, roles, visible);
        expected.insert(expected.end(), pair.begin(), pair.end());
    }
    const std::vector<Expected> rest = {
        {EVENT_MEETING_MODIFY_STREAM_RIGHT,
         {{1000, Int, kSession}, {1005, Int, 11}, {1008, Int, 2}, {1001, Int64, kAnn.ToInt64()}}},
        {EVENT_MEETING_MODIFY_GENERAL_RIGHT,
         {{1000, Int, kSession}, {1019, Int, 6}, {1020, Bool, 1}, {1001, Int64, kBob.ToInt64()}}},
        {EVENT_MEETING_SETTINGS_CHANGE, {{1000, Int, kSession}, {1016, Int, 5}, {1017, Bool, 1}}},
        {EVENT_MEETING_RESTART_CACHED_STREAM, {{1004, Int, 10}, {1000, Int, kSession}}},
        {EVENT_MEETING_RESET_CACHED_STREAM, {{1004, Int, 11}, {1000, Int, kSession}}},
        {EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, {{1000, Int, kSession}}},
        {EVENT_MEETING_REMOVED_PARTICIPANT, {{1000, Int, kSession}, {1001, Int64, kBob.ToInt64()}}},
    };
    expected.insert(expected.end(), rest.begin(), rest.end());

    const std::vector<kltest::EventRecorder::Event> heard = events.Take();
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "event " << i << " type " << expected[i].type);
        EXPECT_EQ(heard[i].first, expected[i].type);
        ASSERT_TRUE(heard[i].second);
        for (const Key& key : expected[i].keys)
        {
            SCOPED_TRACE(testing::Message() << "key " << key.key);
            const auto value = heard[i].second->GetValue(key.key);
            ASSERT_TRUE(value);
            EXPECT_EQ(value->GetKind(), key.kind);
            switch (key.kind)
            {
                case Int:
                    EXPECT_EQ(heard[i].second->GetInt(key.key), key.value);
                    break;
                case Int64:
                    EXPECT_EQ(heard[i].second->GetInt64(key.key), key.value);
                    break;
                case Bool:
                    EXPECT_EQ(heard[i].second->GetBool(key.key), key.value != 0);
                    break;
            }
        }
    }

    // A slot connected now hears the registered streams and subscriptions
    // once, at connection; the earlier slots hear nothing again.
    std::vector<std::uint32_t> late;
    std::vector<Subscription> lateSubscriptions;
    manager->ConnectStreamRegistered([&](const DataStream& stream)
                                     { late.push_back(stream.streamID); });
    manager->ConnectSubscriberChanged(
        [&](const DataStream& stream, const ParticipantIdentifier& subscriber, bool on)
        { lateSubscriptions.emplace_back(stream.streamID, subscriber, on); });
    EXPECT_EQ(late, (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(lateSubscriptions,
              (std::vector<Subscription>{{10, kMe, true}, {11, kAnn, true}, {11, kBob, true}}));
    EXPECT_EQ(registered.size(), 2u);
    EXPECT_EQ(subscriptions.size(), 3u);
    // Nothing of this went back to the network side.
    EXPECT_TRUE(endpoint->TakeSent().empty());
}

TEST_F(ParticipantManagerTest, StreamSignalsFollowWhatTheBaseTook)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    // Before the request the base refuses and keeps nothing.
    EXPECT_EQ(network.Play(Script::RegisterStream(5, kAnn, klhelper::StreamType_Chat)), 3);
    Synchronise({Script::Participant(kAnn, 1, L"Ann")});
    DataStream stream;
    EXPECT_EQ(manager->GetRegStream(5, stream), 1u);

    EXPECT_EQ(network.Play(Script::RegisterStream(6, kAnn, klhelper::StreamType_Chat)), 2);
    EXPECT_EQ(registered, (std::vector<std::uint32_t>{6}));
    // A repeated registration is refused and not announced again.
    EXPECT_EQ(network.Play(Script::RegisterStream(6, kBob, klhelper::StreamType_Audio)), 1);
    EXPECT_TRUE(
        log.Contains("CParticipantManager::Received_MeetingRegisterStream(): "
                     "RegisterStream pm error 1"));
    EXPECT_EQ(registered, (std::vector<std::uint32_t>{6}));

    // Parameter 2 names the subscriber even when 1 holds the router's
    // source.
    EXPECT_EQ(network.Play(Script::Subscribe(6, kMe, true, kAnn)), 2);
    EXPECT_EQ(network.Play(Script::Subscribe(6, kMe, true)), 1);
    EXPECT_EQ(network.Play(Script::Subscribe(6, kMe, false)), 2);
    EXPECT_EQ(network.Play(Script::Subscribe(9, kMe, true)), 1);
    using Subscription = std::tuple<std::uint32_t, ParticipantIdentifier, bool>;
    EXPECT_EQ(subscriptions, (std::vector<Subscription>{{6, kMe, true}, {6, kMe, false}}));

    // Listeners of a close still find the stream registered.
    std::uint32_t foundWhileClosing = 0;
    manager->ConnectStreamClosed(
        [&](const DataStream& closing)
        { foundWhileClosing = manager->GetRegStream(closing.streamID, stream); });
    EXPECT_EQ(network.Play(Script::CloseStream(6)), 2);
    EXPECT_EQ(closed, (std::vector<std::uint32_t>{6}));
    EXPECT_EQ(foundWhileClosing, 2u);
    EXPECT_EQ(manager->GetRegStream(6, stream), 1u);
    EXPECT_EQ(network.Play(Script::CloseStream(6)), 1);
    EXPECT_TRUE(
        log.Contains("CParticipantManager::Received_MeetingCloseStream(): stream 6 not "
                     "found, ret=1"));
    EXPECT_EQ(closed.size(), 1u);
}

TEST_F(ParticipantManagerTest, OnlyFlawlessMeetingCommandsAreApplied)
{
    Synchronise();
    struct Case
    {
        const char* name;
        Script::Command command;
        int result;
        const char* logged;
    };
    Script::Command noError = Script::Participant(kAnn, 1, L"Ann");
    noError->RemoveParam(4);
    Script::Command shortError = Script::Participant(kAnn, 1, L"Ann");
    const std::uint8_t two[2] = {0, 0};
    shortError->AddParam(4, two, 2);
    Script::Command failed = Script::Participant(kAnn, 1, L"Ann");
    failed->AddParamUInt(4, 5);
    const Case cases[] = {
        {"no error parameter", noError, 1,
         "received MeetingCommand without error parameter (command type 11) CC=6 CT=11"},
        {"short error parameter", shortError, 1, "without error parameter (command type 11)"},
        {"error", failed, 1,
         "received MeetingCommand with error 5, ignoring command 11: CC=6 CT=11"},
        {"type 4", Script::Meeting(4), 2, nullptr},
        {"type 6", Script::Meeting(6), 2, nullptr},
        {"type 18", Script::Meeting(18), 2, nullptr},
        {"type 12", Script::Meeting(12), 2,
         "CParticipantManager::Received_MeetingCommand(): "
         "unknown commandType=12"},
        {"type 0", Script::Meeting(0), 2, "unknown commandType=0"},
        {"type 200", Script::Meeting(200), 2, "unknown commandType=200"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        EXPECT_EQ(network.Play(c.command), c.result);
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
    }
    EXPECT_EQ(manager->GetParticipantCount(), 0u);
    EXPECT_TRUE(endpoint->TakeSent().empty());
}

TEST_F(ParticipantManagerTest, AnUnparsableParticipantListIsAnsweredOneAndChangesNothing)
{
    Synchronise({Script::Participant(kAnn, 1, L"Ann"), Script::Participant(kBob, 2, L"Bob")});
    // A list of one identifier: its length (4 bytes), then the identifier.
    std::vector<std::uint8_t> valid = {8, 0, 0, 0};
    const auto bob = klhelper::SerializeParticipantIdentifier(kBob);
    valid.insert(valid.end(), bob.Data(), bob.Data() + bob.Length());
    ASSERT_EQ(network.Play(Script::AccessRuleWithList(kAnn, 4, 4, valid)), 2);
    const auto before = manager->GetAccessRule(kAnn, 4);
    ASSERT_TRUE(before);

    kltest::LogFileCapture log(klhelper::LogLevelError);
    // One element that announces 8 bytes but carries 5.
    const std::vector<std::uint8_t> broken = {8, 0, 0, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(network.Play(Script::AccessRuleWithList(kAnn, 4, 6, broken)), 1);
    EXPECT_TRUE(
        log.Contains("UpdateManagerByCommand(): malformed command of sub-type 250 dropped"));
    const auto after = manager->GetAccessRule(kAnn, 4);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->type, before->type);
    EXPECT_EQ(after->participants, before->participants);
}

TEST_F(ParticipantManagerTest, TheRegisterStreamCommandIsExactAndItsCallbackHearsOnce)
{
    std::vector<std::pair<ISettingsIpcEndpoint::ResponseResult, std::uint32_t>> heard;
    const auto callback = [&](const BCommand& answer, ISettingsIpcEndpoint::ResponseResult result)
    { heard.emplace_back(result, answer.GetParamUInt(3).second); };
    CParticipantManager::StreamProperties properties;
    properties.priority = 64;
    properties.compression = 2;
    properties.cached = true;
    properties.requiredFeatures = 0x0102030405060708ull;
    properties.target = kAnn;
    EXPECT_TRUE(manager->RegisterNewStream(klhelper::StreamType_FileBox, callback, properties));

    std::vector<kltest::FakeIpcEndpoint::Sent> sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, 1u);
    EXPECT_TRUE(sent[0].withCallback);
    EXPECT_EQ(sent[0].timeoutSeconds, 15u);
    const std::uint32_t id = sent[0].command.GetParamUInt(255).second;
    ASSERT_NE(id, 0u);
    EXPECT_EQ(sent[0].id, id);
    // Type 1 with 14 parameters, in ascending number: number, length (4
    // bytes), value; all little-endian.
    const std::vector<std::uint8_t> expected = {1,
                                                14,
                                                2,
                                                8,
                                                0,
                                                0,
                                                0,
                                                0x67,
                                                0x12,
                                                0,
                                                0,
                                                200,
                                                0,
                                                0,
                                                0,  // target
                                                4,
                                                4,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,  // error
                                                100,
                                                4,
                                                0,
                                                0,
                                                0,
                                                8,
                                                0,
                                                0,
                                                0,  // stream type
                                                101,
                                                1,
                                                0,
                                                0,
                                                0,
                                                64,  // priority
                                                102,
                                                1,
                                                0,
                                                0,
                                                0,
                                                0,  //
                                                103,
                                                1,
                                                0,
                                                0,
                                                0,
                                                0,  //
                                                104,
                                                1,
                                                0,
                                                0,
                                                0,
                                                1,  // private
                                                105,
                                                4,
                                                0,
                                                0,
                                                0,
                                                2,
                                                0,
                                                0,
                                                0,  // compression
                                                106,
                                                1,
                                                0,
                                                0,
                                                0,
                                                1,  // cached
                                                107,
                                                8,
                                                0,
                                                0,
                                                0,
                                                8,
                                                7,
                                                6,
                                                5,
                                                4,
                                                3,
                                                2,
                                                1,  // required features
                                                240,
                                                1,
                                                0,
                                                0,
                                                0,
                                                1,  //
                                                252,
                                                4,
                                                0,
                                                0,
                                                0,
                                                0x67,
                                                0x12,
                                                0,
                                                0,  // own session
                                                254,
                                                1,
                                                0,
                                                0,
                                                0,
                                                6,  // class
                                                255,
                                                4,
                                                0,
                                                0,
                                                0,
                                                static_cast<std::uint8_t>(id),
                                                static_cast<std::uint8_t>(id >> 8),
                                                static_cast<std::uint8_t>(id >> 16),
                                                static_cast<std::uint8_t>(id >> 24)};
    const klhelper::ByteArrayTuple wire = sent[0].command.Serialize();
    EXPECT_EQ(std::vector<std::uint8_t>(wire.Data(), wire.Data() + wire.Length()), expected);

    // The meeting network's answer names the request and the new stream.
    BCommand answer(1, 6, nullptr);
    answer.AddParamUInt(250, id);
    answer.AddParamUInt(4, 0);
    answer.AddParamUInt(3, 77);
    EXPECT_TRUE(endpoint->Answer(answer));
    EXPECT_FALSE(endpoint->Answer(answer));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_pair(ISettingsIpcEndpoint::ResponseAnswered, 77u));

    // Without a target the stream is public: no parameters 2 and 104.
    EXPECT_TRUE(manager->RegisterNewStream(klhelper::StreamType_VoIP_Data, callback, 192, true, 1,
                                           false, false, 1, ParticipantIdentifier(0, 5)));
    sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].command.HasParam(2));
    EXPECT_FALSE(sent[0].command.HasParam(104));
    EXPECT_EQ(sent[0].command.GetParamUChar(103).second, 1);
    EXPECT_TRUE(endpoint->TimeOut(sent[0].id));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].first, ISettingsIpcEndpoint::ResponseTimedOut);
}

TEST_F(ParticipantManagerTest, RegisteringWithoutOwnIdentifierOrLinkFailsLoudly)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    int calls = 0;
    const auto count = [&](const BCommand&, ISettingsIpcEndpoint::ResponseResult) { ++calls; };
    manager->SetMyParticipantIdentifier(klhelper::InvalidParticipantIdentifier);
    // Sent all the same, but answered false.
    EXPECT_FALSE(manager->RegisterNewStream(klhelper::StreamType_Chat, count, {}));
    EXPECT_TRUE(
        log.Contains("CParticipantManager::RegisterNewStream called with unknown "
                     "participant ID."));
    EXPECT_EQ(endpoint->TakeSent().size(), 1u);

    // Without the link the caller hears the cancellation at once.
    SetSettingsIpcEndpoint(nullptr);
    manager->SetMyParticipantIdentifier(kMe);
    manager->RegisterNewStream(klhelper::StreamType_Chat, count, {});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Contains("CParticipantManager::RegisterNewStream: no IPC link"));
    // A local change the network side cannot hear of is not applied here
    // either.
    manager->SetSynchronisationRunning();
    EXPECT_EQ(manager->SetMeetingSetting(5, true), 2u);
    EXPECT_FALSE(manager->GetMeetingSetting(5));
    EXPECT_TRUE(log.Contains("no IPC link, change not applied"));
    SetSettingsIpcEndpoint(endpoint);
}

TEST_F(ParticipantManagerTest, LocalChangesGoToTheNetworkSideWithTheSession)
{
    Synchronise({Script::Participant(kAnn, 1, L"Ann")});
    EXPECT_EQ(manager->SetMeetingSetting(5, true), 2u);
    EXPECT_TRUE(manager->GetMeetingSetting(5));
    std::vector<kltest::FakeIpcEndpoint::Sent> sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, 1u);
    EXPECT_EQ(sent[0].command.GetCommandType(), 11);
    EXPECT_EQ(sent[0].command.GetParamUChar(100).second, 245);
    EXPECT_EQ(sent[0].command.GetParamUInt(101).second, 1u);
    EXPECT_EQ(sent[0].command.GetParamUInt(252), std::make_pair(4u, kSession));

    // The base's subscribe command and a forwarded command carry the
    // session too.
    DataStream chat;
    chat.streamID = 31;
    chat.streamType = klhelper::StreamType_Chat;
    chat.requiredFeatures = 1;
    manager->CheckAndSubscribeNewStream(chat);
    BCommand inner(40, 4, nullptr);
    inner.AddParamUInt(1, 99);
    manager->ForwardCommand(inner, 0x01020304);
    sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command.GetCommandType(), 3);
    EXPECT_EQ(sent[0].command.GetParamUInt(252).second, kSession);
    EXPECT_EQ(sent[0].command.GetParamUInt(3).second, 31u);
    const BCommand& forwarded = sent[1].command;
    EXPECT_EQ(sent[1].mask, 1u);
    EXPECT_EQ(forwarded.GetCommandType(), 28);
    EXPECT_EQ(forwarded.GetParamUChar(254).second, 2);
    const klhelper::ByteArrayTuple carried = forwarded.GetParam(1);
    const klhelper::ByteArrayTuple expected = inner.Serialize();
    EXPECT_EQ(std::vector<std::uint8_t>(carried.Data(), carried.Data() + carried.Length()),
              std::vector<std::uint8_t>(expected.Data(), expected.Data() + expected.Length()));
    EXPECT_EQ(forwarded.GetParamUInt(2), std::make_pair(4u, 0x01020304u));
    EXPECT_EQ(forwarded.GetParamUInt(252).second, kSession);

    // A command of the invalid distribution state is logged and applied.
    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        Script::Command invalid = Script::MeetingSetting(6, true);
        invalid->AddParamUInt(101, 0);
        EXPECT_EQ(network.Play(invalid), 2);
        EXPECT_TRUE(manager->GetMeetingSetting(6));
        EXPECT_TRUE(
            log.Contains("CParticipantManager::ValidateAndDistributeCommandm command with "
                         "invalid state recevied"));
    }

    // Once the session is gone nothing is sent and local changes are not
    // applied; commands of the network side still are.
    kltest::EventRecorder events({EVENT_MEETING_SETTINGS_CHANGE, EVENT_MEETING_PROPERTY_CHANGE});
    std::shared_ptr<CParticipantManager> kept = manager;
    connectParam.reset();
    EXPECT_EQ(kept->SetMeetingSetting(7, true), 2u);
    EXPECT_FALSE(kept->GetMeetingSetting(7));
    kept->ForwardCommand(inner, 1);
    kept->CheckAndSubscribeNewStream(chat);
    EXPECT_TRUE(endpoint->TakeSent().empty());
    EXPECT_EQ(network.Play(Script::MeetingSetting(8, true)), 2);
    EXPECT_TRUE(kept->GetMeetingSetting(8));
    EXPECT_TRUE(events.Take().empty());
}

TEST_F(ParticipantManagerTest, TheAccessControlCommandNeedsLevelTwoAndTypeTwentyThree)
{
    BCommand record(23, 4, nullptr);
    for (std::uint8_t value = 0; value <= 11; ++value)
    {
        record.AddParamUInt(value, value == 0 ? 3 : 2);
    }
    const auto carrier = [&](const BCommand& carried, std::int32_t level)
    {
        BCommand command(11, 6, nullptr);
        command.AddParam(1, carried.Serialize());
        command.AddParamUInt(2, static_cast<std::uint32_t>(level));
        return command;
    };
    manager->ApplyAccessControlCommand(carrier(record, 1));
    EXPECT_EQ(manager->GetRCAccessControl().GetProfile(), 0);
    BCommand other(24, 4, nullptr);
    other.AddParamUInt(0, 3);
    manager->ApplyAccessControlCommand(carrier(other, 2));
    EXPECT_EQ(manager->GetRCAccessControl().GetProfile(), 0);
    manager->ApplyAccessControlCommand(carrier(record, 2));
    EXPECT_EQ(manager->GetRCAccessControl().GetProfile(), 3);
    EXPECT_EQ(manager->GetAccessValue(klclientbase::RCAccessControl::RemoteControl), 2u);
}

}  // namespace
}  // namespace klshared

namespace klshared
{
namespace
{

TEST_F(ParticipantManagerTest, FileBoxRightsAreNarrowedByTheMeetingAccessControl)
{
    Synchronise({Script::Participant(kAnn, 1, L"Ann")});
    struct Case
    {
        const char* name;
        std::uint32_t bits;
        int deniedItem;  // -1 for no meeting access control
        bool fileShare;
        bool send, effective, receive;
    };
    const Case cases[] = {
        {"both rights", 3, -1, false, true, false, true},
        {"both rights, file sharing on", 3, -1, true, true, true, true},
        {"sharing denied", 3, 5, true, false, false, true},
        {"receiving denied", 3, 6, true, true, true, false},
        {"another item denied", 3, 4, true, true, true, true},
        {"no rights", 0, -1, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto fresh = CreateConnectParam(nullptr, false);
        fresh->sessionID = kSession;
        const std::shared_ptr<CParticipantManager> target = fresh->GetParticipantManager();
        target->SetSynchronisationRunning();
        std::vector<Script::Command> commands = {
            Script::Participant(kAnn, 1, L"Ann"), Script::Rights(kAnn, 11, c.bits),
            // Setting 3 lets setting 2 be switched on.
            Script::MeetingSetting(3, true), Script::MeetingSetting(2, c.fileShare)};
        if (c.deniedItem >= 0)
        {
            klclientbase::MeetingAccessControl control(0);
            control.SetItem(static_cast<std::size_t>(c.deniedItem), 1);
            Script::Command command = Script::Manager(244);
            Script::AddIdentifier(*command, 170, kAnn);
            control.WriteToBCommand(171, *command);
            commands.push_back(command);
        }
        for (const Script::Command& command : commands)
        {
            ASSERT_EQ(target->Received_MeetingCommand(command), 2);
        }
        EXPECT_EQ(target->CanParticipantRight11Send(kAnn), c.send);
        EXPECT_EQ(target->CanParticipantEffectiveRight11Send(kAnn), c.effective);
        EXPECT_EQ(target->CanParticipantRight11(kAnn), c.receive);
        EXPECT_EQ(target->CanParticipantAnyRight11(kAnn), c.send || c.effective || c.receive);
    }
}

}  // namespace
}  // namespace klshared

namespace klshared
{
namespace
{

TEST_F(ParticipantManagerTest, CommandsOfTheLinkAndReadsOfTheInterfaceRunSideBySide)
{
    Synchronise();
    constexpr int kParticipants = 200;
    std::thread link(
        [this]
        {
            for (int i = 1; i <= kParticipants; ++i)
            {
                const ParticipantIdentifier id(1000 + i, kSession);
                network.Play(
                    Script::Participant(id, i % 3 == 0 ? 4 : 2, L"P" + std::to_wstring(i)));
                network.Play(Script::RegisterStream(static_cast<std::uint32_t>(i), id,
                                                    klhelper::StreamType_Chat));
            }
        });
    std::size_t late = 0;
    for (int round = 0; round < 50; ++round)
    {
        manager->GetParticipantIdentifiersSorted();
        manager->GetPartnerDisplayName(60);
        const auto connection =
            manager->ConnectStreamRegistered([&](const DataStream&) { ++late; });
        connection.disconnect();
    }
    link.join();
    EXPECT_EQ(manager->GetParticipantCount(), static_cast<std::uint32_t>(kParticipants));
    EXPECT_EQ(registered.size(), static_cast<std::size_t>(kParticipants));
    EXPECT_EQ(network.results, std::vector<int>(2 * kParticipants + 1, 2));
}

}  // namespace
}  // namespace klshared
