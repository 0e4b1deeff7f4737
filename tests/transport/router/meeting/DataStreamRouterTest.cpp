// A meeting stream's fan-out to its subscribers: one shared prioritized
// command per packet, the cache of a cached stream, the wait for a start
// packet, and packets the router must refuse.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/LogFileCapture.h"
#include "tests/transport/router/meeting/MeetingRouterFakes.h"
#include "transport/router/meeting/PriorizedCommmand.h"

namespace klasiolib
{
namespace datastreamroutertest
{
using kltest::FakeMeetingControl;
using kltest::FakeStreamCache;
using kltest::Indices;
using kltest::kDataStreamType;
using kltest::NumberedPayloadCommand;
using kltest::WaitForIOWorker;
using kltest::WaitForTransport;

constexpr std::uint32_t kStream = 40;

// Remembers every prioritized command it made.
class RecordingFactory : public CPriorizedCommandFactory
{
public:
    std::shared_ptr<PriorizedCommmand> CreatePriorizedCommand(
        const klhelper::CCommand& packet, std::uint32_t priority, std::uint32_t sequence,
        std::uint8_t streamFlag, std::uint32_t streamID, CompletionHandler sendHandler,
        CompletionHandler ackHandler) override
    {
        auto command = CPriorizedCommandFactory::CreatePriorizedCommand(
            packet, priority, sequence, streamFlag, streamID, std::move(sendHandler),
            std::move(ackHandler));
        std::lock_guard<std::mutex> lock(mutex);
        made.push_back(command);
        return command;
    }

    std::mutex mutex;
    std::vector<std::weak_ptr<PriorizedCommmand>> made;
};

// How often each of a packet's two handlers ran, and with what.
struct HandlerCalls
{
    CompletionHandler Send()
    {
        return [this](const boost::system::error_code& error) { Record(sends, error); };
    }
    CompletionHandler Ack()
    {
        return [this](const boost::system::error_code& error) { Record(acks, error); };
    }
    void Record(std::vector<boost::system::error_code>& calls,
                const boost::system::error_code& error)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(error);
    }
    std::pair<std::size_t, std::size_t> Counts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return {sends.size(), acks.size()};
    }

    std::mutex mutex;
    std::vector<boost::system::error_code> sends;
    std::vector<boost::system::error_code> acks;
};

std::pair<std::size_t, std::size_t> Calls(std::size_t sends, std::size_t acks)
{
    return {sends, acks};
}

DataStreamRouter::PacketHeader Header(std::uint16_t flags = 0, std::uint32_t packetID = 1)
{
    DataStreamRouter::PacketHeader header;
    header.flags = flags;
    header.packetID = packetID;
    return header;
}

void Route(DataStreamRouter& stream, std::uint32_t index, std::size_t size = 16,
           std::uint16_t flags = 0, HandlerCalls* calls = nullptr)
{
    stream.HandleDataStreamPacket(NumberedPayloadCommand(kDataStreamType, index, size),
                                  Header(flags, index), calls ? calls->Send() : nullptr,
                                  calls ? calls->Ack() : nullptr);
}

TEST(DataStreamRouterTest, EverySubscriberGetsTheOneSharedCommandAndItsHandlersRunOnceItLeft)
{
    auto control = std::make_shared<FakeMeetingControl>();
    auto factory = std::make_shared<RecordingFactory>();
    control->SetFactory(factory);
    auto stream = control->AddStream(kStream, 6, false);
    std::vector<FakeMeetingControl::Participant> participants;
    for (std::int64_t id : {30, 10, 20})
    {
        participants.push_back(control->AddParticipant(id));
        participants.back().session->HoldBatches(true);
        control->Subscribe(participants.back(), stream);
    }
    EXPECT_EQ((std::vector<klhelper::ParticipantIdentifier>{klhelper::ParticipantIdentifier(10),
                                                            klhelper::ParticipantIdentifier(20),
                                                            klhelper::ParticipantIdentifier(30)}),
              stream->GetSubscriberIDs());

    // A first packet in flight everywhere, so that the second waits in the
    // queues.
    Route(*stream, 4, 100);
    for (const auto& participant : participants)
    {
        ASSERT_TRUE(WaitForTransport([&] { return participant.session->BatchCount() == 1; }));
    }
    HandlerCalls calls;
    Route(*stream, 5, 100, 0, &calls);
    ASSERT_EQ(2u, factory->made.size());
    auto made = factory->made[1].lock();
    ASSERT_TRUE(made);
    EXPECT_EQ(6u, made->GetPriority());
    EXPECT_EQ(0x5Au, made->GetStreamFlag());
    EXPECT_EQ(kStream, made->GetStreamID());
    EXPECT_EQ(2u, made->GetSequence());
    EXPECT_EQ(2u, control->Counter());
    // Each queue holds the one object, none a copy of its own.
    WaitForIOWorker();
    EXPECT_EQ(1u + participants.size(), static_cast<std::size_t>(made.use_count()));

    const DataStreamRouter::Counters counters = stream->GetCounters();
    EXPECT_EQ(2u, counters.routedPackets);
    EXPECT_EQ(210u, counters.routedBytes);
    EXPECT_EQ(3u, counters.handedOutPackets);
    EXPECT_EQ(300u, counters.handedOutBytes);

    // The handlers travel with the packet and run once every queue let go.
    EXPECT_EQ(Calls(0, 0), calls.Counts());
    for (const auto& participant : participants)
    {
        ASSERT_TRUE(participant.session->ReleaseBatch());
    }
    for (const auto& participant : participants)
    {
        ASSERT_TRUE(WaitForTransport([&] { return participant.session->BatchCount() == 2; }));
        EXPECT_EQ((std::vector<std::uint32_t>{5}),
                  Indices(participant.session->Batches()[1].commands));
    }
    EXPECT_EQ(Calls(0, 0), calls.Counts());
    EXPECT_EQ(6u, stream->GetCounters().handedOutPackets);
    ASSERT_TRUE(WaitForTransport([&] { return made.use_count() == 1; }));
    EXPECT_EQ(Calls(0, 0), calls.Counts());
    made.reset();
    ASSERT_TRUE(WaitForTransport([&] { return calls.Counts().second == 1; }));
    WaitForIOWorker();
    EXPECT_EQ(Calls(1, 1), calls.Counts());
    EXPECT_FALSE(calls.sends[0]);
    EXPECT_FALSE(calls.acks[0]);
}

TEST(DataStreamRouterTest, ASubscriberBehindTheCacheGetsNothingLiveWhileTheCacheGrows)
{
    auto control = std::make_shared<FakeMeetingControl>();
    auto cache = std::make_shared<FakeStreamCache>();
    auto stream = control->AddStream(kStream, 1, true, nullptr, cache);
    Route(*stream, 1, 20);
    EXPECT_EQ(25u, stream->GetCachedBytes());

    // The replay has not begun: the subscriber is 25 bytes behind.
    auto behind = control->AddParticipant(1);
    auto subscriber =
        std::make_shared<CSubscriber>(behind.router, stream, control->GetPriorizedCommandFactory());
    ASSERT_TRUE(stream->AddSubscriber(subscriber));
    ASSERT_TRUE(behind.router->AddSubscription(subscriber));
    Route(*stream, 2, 30);
    WaitForIOWorker();
    EXPECT_EQ(0u, behind.session->BatchCount());
    EXPECT_FALSE(subscriber->IsLive());
    EXPECT_EQ(60u, stream->GetCachedBytes());
    EXPECT_EQ(60u, cache->Size());
    EXPECT_EQ(2u, stream->GetCounters().routedPackets);
}

TEST(DataStreamRouterTest, WhileWaitingForTheStartOnlyAStartPacketPassesAndRestartsTheCache)
{
    kltest::LogFileCapture log;
    auto control = std::make_shared<FakeMeetingControl>();
    auto cache = std::make_shared<FakeStreamCache>();
    auto stream = control->AddStream(kStream, 1, true, nullptr, cache);
    auto participant = control->AddParticipant(1);
    control->Subscribe(participant, stream);
    Route(*stream, 1, 50);
    ASSERT_TRUE(WaitForTransport([&] { return participant.session->BatchCount() == 1; }));
    EXPECT_EQ(55u, stream->GetCachedBytes());

    stream->SetWaitingForStart(true);
    HandlerCalls refused;
    Route(*stream, 2, 10, DataStreamRouter::kFlagEndOfCachedStream, &refused);
    ASSERT_TRUE(WaitForTransport([&] { return refused.Counts().second == 1; }));
    EXPECT_EQ(Calls(1, 1), refused.Counts());
    EXPECT_FALSE(refused.sends[0]);
    EXPECT_FALSE(refused.acks[0]);
    EXPECT_TRUE(stream->IsWaitingForStart());
    EXPECT_EQ(1u, stream->GetCounters().routedPackets);
    EXPECT_EQ(1u, control->Counter());

    Route(*stream, 3, 70,
          DataStreamRouter::kFlagStartOfStream | DataStreamRouter::kFlagEndOfCachedStream);
    EXPECT_FALSE(stream->IsWaitingForStart());
    EXPECT_EQ(75u, stream->GetCachedBytes());
    EXPECT_EQ(2u, stream->GetCounters().routedPackets);
    ASSERT_TRUE(WaitForTransport([&] { return participant.session->BatchCount() == 2; }));
    EXPECT_EQ((std::vector<std::uint32_t>{3}), Indices(participant.session->Batches()[1].commands));
    EXPECT_TRUE(log.Contains(
        "DataStreamRouter[40]::HandleDataStreamPacket(): end of cached stream, packet=3"));
}

TEST(DataStreamRouterTest, WithoutMeetingControlOrFactoryBothHandlersFailOnce)
{
    const boost::system::error_code badAddress(EFAULT, boost::system::system_category());
    struct Case
    {
        const char* name;
        bool dropControl;
        const char* line;
    };
    for (const Case& c :
         {Case{"no meeting control", true, "HandleDataStreamPacket(): MeetingControl NULL"},
          Case{"no factory", false, "HandleDataStreamPacket(): PriorizedCommandFactory NULL"}})
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        auto control = std::make_shared<FakeMeetingControl>();
        auto stream = control->AddStream(kStream, 1, false);
        auto participant = control->AddParticipant(1);
        control->Subscribe(participant, stream);
        if (c.dropControl)
        {
            control.reset();
        }
        else
        {
            control->SetFactory(nullptr);
        }
        HandlerCalls calls;
        Route(*stream, 1, 10, 0, &calls);
        ASSERT_TRUE(WaitForTransport([&] { return calls.Counts().second == 1; }));
        WaitForIOWorker();
        EXPECT_EQ(Calls(1, 1), calls.Counts());
        EXPECT_EQ(badAddress, calls.sends[0]);
        EXPECT_EQ(badAddress, calls.acks[0]);
        EXPECT_TRUE(log.Contains(std::string("DataStreamRouter::") + c.line));
        EXPECT_EQ(0u, participant.session->BatchCount());
        EXPECT_EQ(0u, stream->GetCounters().routedPackets);
    }
}

TEST(DataStreamRouterTest, SubscribersAreKeptOnePerParticipantAndDirectCommandsReachThem)
{
    auto control = std::make_shared<FakeMeetingControl>();
    auto source = control->AddParticipant(1);
    auto stream = control->AddStream(kStream, 1, false, source.router);
    auto first = control->AddParticipant(2);
    auto second = control->AddParticipant(3);
    auto kept = control->Subscribe(first, stream);
    control->Subscribe(second, stream);
    auto again = std::make_shared<CSubscriber>(first.router, stream, nullptr);
    EXPECT_FALSE(stream->AddSubscriber(again));
    ASSERT_EQ(2u, stream->GetSubscribers().size());
    EXPECT_EQ(kept, stream->GetSubscribers()[0]);
    EXPECT_FALSE(stream->AddSubscriber(nullptr));
    auto leaving = control->AddParticipant(4);
    auto orphan = std::make_shared<CSubscriber>(leaving.router, stream, nullptr);
    leaving.router.reset();
    EXPECT_FALSE(stream->AddSubscriber(orphan));

    stream->SendToSubscribers(NumberedPayloadCommand(60, 9, 4));
    for (const auto* participant : {&first, &second})
    {
        const auto direct = participant->session->Direct();
        ASSERT_EQ(1u, direct.size());
        EXPECT_EQ(9u, kltest::IndexOf(direct[0].commands[0]));
    }
    EXPECT_TRUE(source.session->Direct().empty());
    EXPECT_TRUE(stream->SendToSource(NumberedPayloadCommand(60, 10, 4)));
    ASSERT_EQ(1u, source.session->Direct().size());
    source.router->SetRemoteSession(nullptr);
    EXPECT_FALSE(stream->SendToSource(NumberedPayloadCommand(60, 11, 4)));
    source.router.reset();
    EXPECT_FALSE(stream->SendToSource(NumberedPayloadCommand(60, 12, 4)));

    EXPECT_TRUE(stream->RemoveSubscriber(klhelper::ParticipantIdentifier(2)));
    EXPECT_FALSE(stream->RemoveSubscriber(klhelper::ParticipantIdentifier(2)));
    EXPECT_EQ((std::vector<klhelper::ParticipantIdentifier>{klhelper::ParticipantIdentifier(3)}),
              stream->GetSubscriberIDs());
    // A subscriber whose participant left is passed over.
    second.router.reset();
    Route(*stream, 13);
    EXPECT_EQ(1u, stream->GetCounters().routedPackets);
}

}  // namespace datastreamroutertest
}  // namespace klasiolib
