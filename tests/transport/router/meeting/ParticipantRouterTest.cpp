// A meeting participant's send queue: the order packets leave in, one batch
// in flight, the batch limit, unsubscribed streams, the two queue limits and
// what happens to a batch whose send failed or found no session.
#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/asio/error.hpp>

#include "tests/support/LogFileCapture.h"
#include "tests/transport/router/meeting/MeetingRouterFakes.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/router/meeting/PriorizedCommmand.h"

namespace klasiolib
{
namespace participantroutertest
{
using namespace std::chrono_literals;
using kltest::FakeMeetingControl;
using kltest::Indices;
using kltest::kDataStreamType;
using kltest::NumberedPayloadCommand;
using kltest::WaitForIOWorker;
using kltest::WaitForTransport;

// Packets go to kStream unless a test names the other one. kOtherStream is the stream whose
// subscription or router a test takes away while kStream carries on.
constexpr std::uint32_t kStream = 1;
constexpr std::uint32_t kOtherStream = 2;

// One participant subscribed to one or two streams, its batches held in
// flight unless a test lets them go.
struct QueueFixture
{
    // Participant 7 is the source of the "[0,7]" in the log lines the tests expect. Both streams
    // are subscribed before a packet is queued, since a packet of an unsubscribed stream is
    // dropped when its turn to be sent comes.
    QueueFixture()
    {
        participant = control->AddParticipant(7);
        stream = control->AddStream(kStream, 1, false);
        other = control->AddStream(kOtherStream, 1, false);
        subscriber = control->Subscribe(participant, stream);
        otherSubscriber = control->Subscribe(participant, other);
        participant.session->HoldBatches(true);
    }

    // The index is written into the payload and read back with Indices or IndexOf, so a test can
    // tell packets apart whatever their priority and sequence. Those two alone set the sending
    // order, and size is the payload length that the byte counts add up.
    std::shared_ptr<PriorizedCommmand> Packet(std::uint32_t index, std::uint32_t priority,
                                              std::uint32_t sequence, std::size_t size = 4,
                                              std::uint32_t streamID = kStream)
    {
        return std::make_shared<PriorizedCommmand>(
            NumberedPayloadCommand(kDataStreamType, index, size), priority, sequence, 0, streamID,
            nullptr, nullptr);
    }
    // The queue does its work on the IO worker, not in this call. A test has to wait, with
    // WaitForIOWorker or WaitForTransport, before it checks what a packet led to.
    void Queue(const std::shared_ptr<PriorizedCommmand>& packet)
    {
        participant.router->AddCommand(packet);
    }
    // Puts one packet in flight, so that what follows waits in the queue.
    void OccupyTheSession()
    {
        // This packet has 4 bytes and belongs to kStream, so it shows up in that stream's counters
        // as one packet more than the test queued itself. Its batch is number 0, so a test's own
        // packets start at batch 1.
        Queue(Packet(999, 1, 1));
        ASSERT_TRUE(WaitForTransport([&] { return participant.session->BatchCount() == 1; }));
    }
    // Batches are counted from 0 in the order they were sent. The at() throws std::out_of_range
    // for a batch that was not sent, so wait for the batch count first.
    std::vector<std::uint32_t> BatchIndices(std::size_t index)
    {
        return Indices(participant.session->Batches().at(index).commands);
    }

    std::shared_ptr<FakeMeetingControl> control = std::make_shared<FakeMeetingControl>();
    FakeMeetingControl::Participant participant;
    // These pointers keep the streams' routers alive. Resetting one of them is how a test makes a
    // stream disappear while its subscriber is still there.
    std::shared_ptr<DataStreamRouter> stream;
    std::shared_ptr<DataStreamRouter> other;
    std::shared_ptr<CSubscriber> subscriber;
    std::shared_ptr<CSubscriber> otherSubscriber;
};

TEST(ParticipantRouterTest, PacketsLeaveByPriorityThenSequenceWithOneBatchInFlight)
{
    QueueFixture fixture;
    fixture.OccupyTheSession();
    fixture.Queue(fixture.Packet(10, 1, 10));
    fixture.Queue(fixture.Packet(11, 3, 11));
    fixture.Queue(fixture.Packet(12, 3, 12));
    // Without this wait the count below could be 1 just because the worker had not yet looked at
    // the three packets.
    WaitForIOWorker();
    EXPECT_EQ(1u, fixture.participant.session->BatchCount());

    ASSERT_TRUE(fixture.participant.session->ReleaseBatch());
    ASSERT_TRUE(WaitForTransport([&] { return fixture.participant.session->BatchCount() == 2; }));
    // The higher priority number goes first: 11 and 12 with priority 3 overtake 10 with priority
    // 1, although 10 was queued before them. Between equals the lower sequence wins, so 11
    // precedes 12.
    EXPECT_EQ((std::vector<std::uint32_t>{11, 12, 10}), fixture.BatchIndices(1));

    // Still one batch at a time: what comes now waits for the second.
    fixture.Queue(fixture.Packet(13, 9, 13));
    WaitForIOWorker();
    EXPECT_EQ(2u, fixture.participant.session->BatchCount());
    ASSERT_TRUE(fixture.participant.session->ReleaseBatch());
    ASSERT_TRUE(WaitForTransport([&] { return fixture.participant.session->BatchCount() == 3; }));
    EXPECT_EQ((std::vector<std::uint32_t>{13}), fixture.BatchIndices(2));

    for (const auto& batch : fixture.participant.session->Batches())
    {
        EXPECT_EQ(CParticipantRouter::kSendSelector, batch.selector);
        EXPECT_FALSE(batch.hadAckHandler);
    }
    // Once the last batch went and nothing waits, the next packet leaves at once.
    ASSERT_TRUE(fixture.participant.session->ReleaseBatch());
    // The queue has to learn that its last batch is done before packet 14 comes. Otherwise 14
    // might wait behind that batch, and the test would not show a send from an idle queue.
    WaitForIOWorker();
    fixture.Queue(fixture.Packet(14, 1, 14));
    EXPECT_TRUE(WaitForTransport([&] { return fixture.participant.session->BatchCount() == 4; }));
}

TEST(ParticipantRouterTest, ABatchCarriesAtMost64KiBOfPayload)
{
    QueueFixture fixture;
    fixture.OccupyTheSession();
    // 40 packets of 2000 bytes make 80000 bytes, more than one batch may carry. Equal priorities
    // and rising sequences keep them in index order, which the checks on the last batch rely on.
    for (std::uint32_t index = 0; index < 40; ++index)
    {
        fixture.Queue(fixture.Packet(index, 1, 100 + index, 2000));
    }
    WaitForIOWorker();
    // Only waiting packets count here. The 4 bytes of the packet in flight have already left the
    // subscriber's sum.
    EXPECT_EQ(80000u, fixture.subscriber->GetQueuedBytes());

    ASSERT_TRUE(fixture.participant.session->ReleaseBatch());
    ASSERT_TRUE(WaitForTransport([&] { return fixture.participant.session->BatchCount() == 2; }));
    // 32 packets are 64000 bytes and fit under 65536; a 33rd would make 66000. So the batch stops
    // on a whole packet, and 80000 - 64000 = 16000 bytes stay queued.
    EXPECT_EQ(32u, fixture.participant.session->Batches()[1].commands.size());
    EXPECT_EQ(16000u, fixture.subscriber->GetQueuedBytes());
    ASSERT_TRUE(fixture.participant.session->ReleaseBatch());
    ASSERT_TRUE(WaitForTransport([&] { return fixture.participant.session->BatchCount() == 3; }));
    const auto last = fixture.participant.session->Batches()[2].commands;
    ASSERT_EQ(8u, last.size());
    EXPECT_EQ(32u, kltest::IndexOf(last.front()));
    EXPECT_EQ(39u, kltest::IndexOf(last.back()));
    EXPECT_EQ(0u, fixture.subscriber->GetQueuedBytes());

    const DataStreamRouter::Counters counters = fixture.stream->GetCounters();
    // The counters include the packet that occupied the session: 1 + 40 = 41 packets and 4 + 80000
    // = 80004 bytes.
    EXPECT_EQ(41u, counters.handedOutPackets);
    EXPECT_EQ(80004u, counters.handedOutBytes);
}

TEST(ParticipantRouterTest, APacketOfAStreamUnsubscribedWhileItWaitedIsDroppedAndCompleted)
{
    QueueFixture fixture;
    kltest::LogFileCapture log;
    fixture.OccupyTheSession();
    int completions = 0;
    // Priority 5 puts this packet ahead of packet 21, so the queue has to get past a packet it
    // must drop before it reaches one it can send.
    auto dropped = fixture.Packet(20, 5, 20, 2000, kOtherStream);
    dropped->SetCompletion([&completions] { ++completions; });
    fixture.Queue(dropped);
    fixture.Queue(fixture.Packet(21, 1, 21));
    WaitForIOWorker();
    // The packet was accepted while the subscription still stood. That it is dropped all the same
    // shows that the subscription is looked up when a packet is taken out for sending.
    ASSERT_TRUE(fixture.participant.router->RemoveSubscription(kOtherStream));

    ASSERT_TRUE(fixture.participant.session->ReleaseBatch());
    ASSERT_TRUE(WaitForTransport([&] { return fixture.participant.session->BatchCount() == 2; }));
    EXPECT_EQ((std::vector<std::uint32_t>{21}), fixture.BatchIndices(1));
    // The completion may run after the batch is seen, so the worker is given its turn before the
    // counter is read. Exactly 1 is expected: a dropped packet is completed, and not twice.
    WaitForIOWorker();
    EXPECT_EQ(1, completions);
    EXPECT_EQ(0u, fixture.other->GetCounters().handedOutPackets);
    EXPECT_TRUE(
        log.Contains("CParticipantRouter[0,7]::SendNextCommand(): Discarding 2000 Bytes "
                     "because participant has no longer subscribed stream"));

    // Nothing left to send but dropped packets: the queue says so and takes
    // the next packet as before.
    ASSERT_TRUE(fixture.participant.session->ReleaseBatch());
    WaitForIOWorker();
    fixture.participant.session->HoldBatches(false);
    // The count in the log starts afresh with each run through the queue: it reads 300 for this
    // packet and not 2300 with the 2000 bytes dropped before.
    fixture.Queue(fixture.Packet(22, 1, 22, 300, kOtherStream));
    EXPECT_TRUE(log.WaitForLine(
        "CParticipantRouter[0,7]::SendNextCommand(): no data available, DiscardedByteCount 300"));
    fixture.Queue(fixture.Packet(23, 1, 23));
    // The three batches are those of 999, 21 and 23. Packet 22 was dropped without an empty batch
    // being sent in its place.
    ASSERT_TRUE(WaitForTransport([&] { return fixture.participant.session->BatchCount() == 3; }));
    EXPECT_EQ((std::vector<std::uint32_t>{23}), fixture.BatchIndices(2));
}

TEST(ParticipantRouterTest, AFullQueueIsLoggedOnceASecondAndAnOverfullOneEndsTheSession)
{
    QueueFixture fixture;
    kltest::LogFileCapture log;
    fixture.OccupyTheSession();
    constexpr std::size_t kSize = 32000;
    std::uint32_t index = 0;
    // Queues packets until the total first exceeds the given bytes, so only the last packet
    // crosses the limit. The index runs on between calls: given index * kSize, the loop adds
    // exactly one packet. Given less than is already queued, it adds none.
    auto queueUpTo = [&](std::uint64_t bytes)
    {
        while (static_cast<std::uint64_t>(index) * kSize <= bytes)
        {
            fixture.Queue(fixture.Packet(index, 1, 10 + index, kSize));
            ++index;
        }
        WaitForIOWorker();
    };
    const std::string full = "ParticipantRouter[0,7]::SendNextCommand(): BytesInQueue=";

    const std::uint64_t start = TransportClock::NowMilliseconds();
    queueUpTo(CParticipantRouter::kLogQueueBytes);
    EXPECT_EQ(1u, log.CountContaining(full));
    // The line is written for the packet that crossed the limit and its total includes that
    // packet. The 4 bytes in flight are not part of it.
    EXPECT_TRUE(log.Contains(full + std::to_string(index * kSize)));
    // The clock runs on while packets are queued: at most one line for each
    // second that passed.
    queueUpTo(CParticipantRouter::kLogQueueBytes + 40 * kSize);
    const std::size_t lines = log.CountContaining(full);
    // If 2500 ms passed, 1 + 2 = 3 lines are allowed. The clock is read after the lines were
    // counted, so a slow machine can only widen the bound.
    EXPECT_LE(lines, 1 + (TransportClock::NowMilliseconds() - start) / 1000);
    // More than a second after the last line, one more packet is due exactly one more line,
    // however many the burst before it produced.
    kltest::AdvanceTransportClock(1001ms);
    queueUpTo(static_cast<std::uint64_t>(index) * kSize);
    EXPECT_EQ(lines + 1, log.CountContaining(full));
    // Passing the logging limit has no effect on the session; only the higher limit below ends it.
    EXPECT_TRUE(fixture.participant.session->EndReasons().empty());

    queueUpTo(CParticipantRouter::kMaxQueueBytes);
    EXPECT_TRUE(
        log.Contains("CParticipantRouter[0,7]::SendNextCommand(): Participant's sendqueue "
                     "now contains " +
                     std::to_string(index * kSize) + " Bytes, Terminating Session"));
    // One reason in the list means the session was ended once. The batch count below is still 1,
    // as nothing queued was sent behind the batch in flight.
    EXPECT_EQ((std::vector<std::uint32_t>{CParticipantRouter::kEndReasonQueueOverflow}),
              fixture.participant.session->EndReasons());
    EXPECT_EQ(1u, fixture.participant.session->BatchCount());
}

TEST(ParticipantRouterTest, ABatchThatFailedOrFoundNoSessionIsSentAgainUnchangedWithTheNextPacket)
{
    QueueFixture fixture;
    kltest::LogFileCapture log;
    fixture.participant.session->HoldBatches(false);
    // The failure is set up before the packet is queued, since batches are no longer held and the
    // first one leaves at once.
    fixture.participant.session->FailNextBatch(boost::asio::error::connection_reset);
    fixture.Queue(fixture.Packet(1, 1, 1));
    ASSERT_TRUE(log.WaitForLine("CParticipantRouter[0,7]::HandleWrite(): Error: " +
                                std::to_string(ECONNRESET)));
    WaitForIOWorker();
    // A failed batch is not repeated by itself. It stays with the router until another packet sets
    // the queue going.
    EXPECT_EQ(1u, fixture.participant.session->BatchCount());

    fixture.Queue(fixture.Packet(2, 9, 2));
    // The failed attempt counts as a batch too: packet 1 fails, packet 1 goes again, then packet
    // 2. Despite its priority 9, packet 2 neither overtakes the old batch nor joins it.
    ASSERT_TRUE(WaitForTransport([&] { return fixture.participant.session->BatchCount() == 3; }));
    EXPECT_EQ((std::vector<std::uint32_t>{1}), fixture.BatchIndices(0));
    EXPECT_EQ((std::vector<std::uint32_t>{1}), fixture.BatchIndices(1));
    EXPECT_EQ((std::vector<std::uint32_t>{2}), fixture.BatchIndices(2));

    // Without a session the batch waits for one.
    fixture.participant.router->SetRemoteSession(nullptr);
    fixture.Queue(fixture.Packet(3, 1, 3));
    ASSERT_TRUE(
        log.WaitForLine("CParticipantRouter[0,7]::SendNextCommand(): RemoteSession not valid"));
    auto replacement = std::make_shared<kltest::FakeParticipantSession>();
    fixture.participant.router->SetRemoteSession(replacement);
    fixture.Queue(fixture.Packet(4, 1, 4));
    ASSERT_TRUE(WaitForTransport([&] { return replacement->BatchCount() == 2; }));
    // Packet 3 had already been made into a batch when no session was found, so it arrives alone
    // and packet 4 follows in its own batch, though both would fit in one.
    EXPECT_EQ((std::vector<std::uint32_t>{3}), Indices(replacement->Batches()[0].commands));
    EXPECT_EQ((std::vector<std::uint32_t>{4}), Indices(replacement->Batches()[1].commands));
}

TEST(ParticipantRouterTest, DirectCommandsBypassTheQueueAndNeedASession)
{
    QueueFixture fixture;
    kltest::LogFileCapture log;
    fixture.OccupyTheSession();
    EXPECT_TRUE(fixture.participant.router->SendCCommand(NumberedPayloadCommand(60, 5, 4)));
    // Read without a wait and with the first batch still held: the command has reached the session
    // by the time SendCCommand returns.
    const auto direct = fixture.participant.session->Direct();
    ASSERT_EQ(1u, direct.size());
    EXPECT_EQ(5u, kltest::IndexOf(direct[0].commands[0]));
    EXPECT_EQ(CParticipantRouter::kSendSelector, direct[0].selector);
    EXPECT_FALSE(direct[0].hadAckHandler);

    fixture.participant.router->SetRemoteSession(nullptr);
    EXPECT_FALSE(
        fixture.participant.router->SendCCommand(NumberedPayloadCommand(kDataStreamType, 6, 12)));
    EXPECT_TRUE(
        log.Contains("CParticipantRouter[0,7]::SendCCommand(): invalid remote session, "
                     "CCommand CMD_DATA_STREAM, Length 12 Bytes"));
    // A null packet is accepted by the call and given up later on the worker, hence the wait for
    // its log line.
    fixture.participant.router->AddCommand(nullptr);
    EXPECT_TRUE(log.WaitForLine("CParticipantRouter[0,7]::SendNextCommand(): !newPacket"));
}

TEST(ParticipantRouterTest, SubscriptionsAndSourceStreamsAreKeptByStreamWhileTheirRoutersLive)
{
    QueueFixture fixture;
    CParticipantRouter& router = *fixture.participant.router;
    EXPECT_EQ(fixture.subscriber, router.FindSubscription(kStream));
    EXPECT_EQ(nullptr, router.FindSubscription(99));
    // One subscription per stream: a second one for the same stream is refused.
    auto second = std::make_shared<CSubscriber>(fixture.participant.router, fixture.stream,
                                                fixture.control->GetPriorizedCommandFactory());
    EXPECT_FALSE(router.AddSubscription(second));
    EXPECT_EQ(fixture.subscriber, router.FindSubscription(kStream));

    auto gone = fixture.control->AddStream(3, 1, false);
    auto orphan = std::make_shared<CSubscriber>(fixture.participant.router, gone, nullptr);
    gone.reset();
    // The subscriber itself still exists, but the router of its stream is gone, and that is enough
    // for it to be refused.
    EXPECT_FALSE(router.AddSubscription(orphan));
    EXPECT_FALSE(router.AddSubscription(nullptr));

    EXPECT_EQ(2u, router.GetSubscribedStreams().size());
    // The fixture still holds the subscriber of this stream. The list shrinks from 2 to 1 because
    // it follows the streams' routers, not the subscribers.
    fixture.other.reset();
    const auto subscribed = router.GetSubscribedStreams();
    ASSERT_EQ(1u, subscribed.size());
    EXPECT_EQ(fixture.stream, subscribed[0]);
    EXPECT_TRUE(router.RemoveSubscription(kStream));
    EXPECT_FALSE(router.RemoveSubscription(kStream));

    auto own = fixture.control->AddStream(4, 1, false, fixture.participant.router);
    // AddStream was given this router as the source and has registered the stream already. Adding
    // it again is refused and leaves a single entry.
    EXPECT_FALSE(router.AddSourceStream(own));
    ASSERT_EQ(1u, router.GetSourceStreams().size());
    EXPECT_EQ(own, router.GetSourceStreams()[0]);
    EXPECT_TRUE(router.RemoveSourceStream(4));
    EXPECT_TRUE(router.GetSourceStreams().empty());

    // A router no shared pointer owns cannot queue: its queue work would
    // outlive it.
    CParticipantRouter unowned(klhelper::CParticipant(klhelper::ParticipantIdentifier(8)));
    EXPECT_THROW(unowned.AddCommand(fixture.Packet(1, 1, 1)), std::bad_weak_ptr);
}

TEST(ParticipantRouterTest, OverARemoteSessionEveryQueuedPacketArrivesOnceAndInOrder)
{
    kltest::TransportEnvironment environment;
    kltest::SessionRecorder serverRecorder;
    kltest::SessionRecorder clientRecorder;
    // Port 0 lets the system pick a free port, which the client then asks for with GetPort, so
    // test runs side by side do not collide.
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                    serverRecorder.Factories());
    bool connected = false;
    auto connection = kltest::ConnectSession(
        server->GetPort(), SessionType::SessionType_MasterConnect, clientRecorder, &connected);
    ASSERT_TRUE(connected);

    auto control = std::make_shared<FakeMeetingControl>();
    auto participant = control->AddParticipant(9);
    participant.router->SetRemoteSession(connection->GetRemoteSession());
    auto stream = control->AddStream(kStream, 2, false);
    control->Subscribe(participant, stream);
    constexpr std::uint32_t kCount = 120;
    // Routed data, which the receiving session's recorder keeps (the router
    // sends whatever type it is given).
    constexpr std::uint16_t kRoutedData = 120;
    // The sizes run from 1000 to 1000 + 37 * 119 = 5403 bytes, 384180 in all. At 64 KiB each that
    // takes at least six batches, so the order is also checked from one batch to the next.
    for (std::uint32_t index = 0; index < kCount; ++index)
    {
        DataStreamRouter::PacketHeader header;
        header.packetID = index;
        stream->HandleDataStreamPacket(
            NumberedPayloadCommand(kRoutedData, index, 1000 + 37 * index), header, nullptr,
            nullptr);
    }
    auto received = serverRecorder.At(0);
    ASSERT_TRUE(WaitForTransport([&] { return received->CommandCount() >= kCount; }));
    // The wait above ends as soon as enough commands are there. This one gives a packet sent twice
    // the time to arrive, so that the exact count below would catch it.
    WaitForIOWorker();
    const auto commands = received->Commands();
    ASSERT_EQ(kCount, commands.size());
    for (std::uint32_t index = 0; index < kCount; ++index)
    {
        EXPECT_EQ(index, kltest::IndexOf(commands[index]));
        EXPECT_EQ(1000 + 37 * index, commands[index].GetLength());
    }
    EXPECT_EQ(kCount, stream->GetCounters().handedOutPackets);
}

}  // namespace participantroutertest
}  // namespace klasiolib
