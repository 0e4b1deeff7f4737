// A meeting stream's fan-out to its subscribers: one shared prioritized
// command per packet, the cache of a cached stream, the wait for a start
// packet, and packets the router must refuse.
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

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

// The number also shows up in the log lines the stream writes, as in "DataStreamRouter[40]"
// further down, so changing it means changing that expected text too.
constexpr std::uint32_t kStream = 40;

// Remembers every prioritized command it made.
class RecordingFactory : public CPriorizedCommandFactory
{
public:
    // Hands the arguments on to the base class unchanged and only notes the result, so the stream
    // works with an ordinary command. The lock is taken after the command is made and covers just
    // the list, which two source threads may extend at the same time.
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
    // Weak references, so that the record does not keep a command alive. The tests read a
    // command's use count and check that it has expired, and a strong reference here would distort
    // both.
    std::vector<std::weak_ptr<PriorizedCommmand>> made;
};

// How often each of a packet's two handlers ran, and with what.
struct HandlerCalls
{
    // The returned handler captures this object by address. A HandlerCalls must therefore stay in
    // place and outlive every packet it was passed with, which is why the tests wait for the
    // expected counts before they leave the scope.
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
    // Both counts are read under one lock, so the pair is a single moment's state. The sends come
    // first and the acks second, in the order Calls() builds them, so the two results can be
    // compared directly.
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

// Only the flags and the packet ID matter to these tests. Any other field keeps whatever
// PacketHeader gives it by default.
DataStreamRouter::PacketHeader Header(std::uint16_t flags = 0, std::uint32_t packetID = 1)
{
    DataStreamRouter::PacketHeader header;
    header.flags = flags;
    header.packetID = packetID;
    return header;
}

// The index serves twice, as the number written into the payload and as the header's packet ID, so
// a packet can be recognized both in a session's batches and in the log. Without `calls` the
// packet travels with empty handlers.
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
    // The IDs are added out of order on purpose: GetSubscriberIDs() must return 10, 20, 30
    // whatever the order of subscription.
    for (std::int64_t id : {30, 10, 20})
    {
        participants.push_back(control->AddParticipant(id));
        // Holding starts before the subscription, so even the first batch stays uncompleted until
        // the test calls ReleaseBatch().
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
    // The second packet may be routed only once each session has its first batch. Sent earlier, it
    // could join packet 4 in the same batch and would not be left waiting in a queue.
    for (const auto& participant : participants)
    {
        ASSERT_TRUE(WaitForTransport([&] { return participant.session->BatchCount() == 1; }));
    }
    HandlerCalls calls;
    Route(*stream, 5, 100, 0, &calls);
    ASSERT_EQ(2u, factory->made.size());
    // From here on the test owns a strong reference itself. It counts in every use count below and
    // keeps the handlers from running until made.reset().
    auto made = factory->made[1].lock();
    ASSERT_TRUE(made);
    EXPECT_EQ(6u, made->GetPriority());
    EXPECT_EQ(0x5Au, made->GetStreamFlag());
    EXPECT_EQ(kStream, made->GetStreamID());
    // The sequence comes from the meeting control's counter, which rises by one per routed packet
    // and not per subscriber: after two packets to three subscribers it stands at 2, not 6.
    EXPECT_EQ(2u, made->GetSequence());
    EXPECT_EQ(2u, control->Counter());
    // Each queue holds the one object, none a copy of its own.
    WaitForIOWorker();
    // One reference is the test's own and each of the three queues adds one, so 4 are expected. A
    // private copy in a queue would leave the count lower.
    EXPECT_EQ(1u + participants.size(), static_cast<std::size_t>(made.use_count()));

    const DataStreamRouter::Counters counters = stream->GetCounters();
    EXPECT_EQ(2u, counters.routedPackets);
    // Routed bytes count 5 more than the payload per packet, 2 * (100 + 5) = 210, while handed-out
    // bytes count the payload alone. Only packet 4 has reached the sessions so far, hence 3 * 100
    // = 300; packet 5 is still queued.
    EXPECT_EQ(210u, counters.routedBytes);
    EXPECT_EQ(3u, counters.handedOutPackets);
    EXPECT_EQ(300u, counters.handedOutBytes);

    // The handlers travel with the packet and run once every queue let go.
    EXPECT_EQ(Calls(0, 0), calls.Counts());
    for (const auto& participant : participants)
    {
        // Completing the held first batch is what lets the queue hand over its next one, so the
        // batch count can then rise to 2.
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
    // The sessions still hold back the completion of the second batch here. The queues are thus
    // expected to let go of the command once they have handed it over, without waiting for that
    // completion.
    ASSERT_TRUE(WaitForTransport([&] { return made.use_count() == 1; }));
    EXPECT_EQ(Calls(0, 0), calls.Counts());
    // Drops the last reference. The handlers run as a result of this, first seen through the ack
    // count; the wait for the I/O worker after it gives a wrongly repeated call time to show up as
    // a count above 1.
    made.reset();
    ASSERT_TRUE(WaitForTransport([&] { return calls.Counts().second == 1; }));
    WaitForIOWorker();
    EXPECT_EQ(Calls(1, 1), calls.Counts());
    EXPECT_FALSE(calls.sends[0]);
    EXPECT_FALSE(calls.acks[0]);
}

// A participant's session that reads the shared packets of each batch on a
// thread of its own, as a carrier that frames them later does, checks their
// bytes, lets go of them there and only then completes the batch.
class ReadingSession : public IRemoteSender
{
public:
    // The thread starts inside the constructor and uses the other members at once. This works
    // because m_reader is declared last, so the mutex, the condition variable and the queue are
    // already built.
    ReadingSession() : m_reader([this] { Read(); }) {}
    // The flag is set under the mutex so that the reader cannot miss it between testing its
    // condition and going to sleep. Joining before the members are destroyed keeps the thread from
    // touching them afterwards.
    ~ReadingSession() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_reader.join();
    }
    ReadingSession(const ReadingSession&) = delete;
    ReadingSession& operator=(const ReadingSession&) = delete;

    // Direct commands are completed with success at once and not recorded, so the read counts
    // cover shared batches only.
    void SendCmd(const klhelper::CCommand&, Handler handler, Handler, std::uint32_t) override
    {
        PostCompletion(handler, {});
    }
    void SendSharedCmds(const std::vector<SharedCommand>& commands, Handler handler, Handler,
                        std::uint32_t) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Copying the vector copies shared references, not packets, so the bytes stay shared
            // with the other subscribers until the reader thread clears them.
            m_batches.push_back({commands, std::move(handler)});
        }
        m_wake.notify_one();
    }
    void PostCmd(const klhelper::CCommand&, Handler handler, Handler, std::uint32_t) override
    {
        PostCompletion(handler, {});
    }
    void EndSession(std::uint32_t) override {}
    std::uint64_t GetObjectNumber() const override { return 1; }

    std::size_t ReadCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_readCount;
    }
    // The packets whose bytes were not those sent.
    std::size_t Damaged() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_damaged;
    }
    // The indices read of each stream, whose ID is an index's high byte.
    std::map<std::uint32_t, std::vector<std::uint32_t>> ByStream() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_byStream;
    }

private:
    struct Batch
    {
        std::vector<SharedCommand> commands;
        Handler handler;
    };

    void Read()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_wake.wait(lock, [this] { return m_stopping || !m_batches.empty(); });
            // Empty after the wait can only mean stopping. Batches still queued when the
            // destructor runs are therefore read and completed before the thread ends.
            if (m_batches.empty())
            {
                return;
            }
            Batch batch = std::move(m_batches.front());
            m_batches.pop_front();
            // Reading happens without the lock, so the sending side can queue further batches
            // meanwhile. The results are gathered in locals and merged once per batch.
            lock.unlock();
            std::size_t damaged = 0;
            std::vector<std::uint32_t> indices;
            for (const SharedCommand& command : batch.commands)
            {
                const std::uint32_t index = kltest::IndexOf(*command);
                // The expected packet is built afresh from the index and length just read. Bytes
                // overwritten or freed while another subscriber still used them would differ from
                // it and count as damaged.
                const klhelper::CCommand expected =
                    NumberedPayloadCommand(kDataStreamType, index, command->GetLength());
                damaged += std::equal(command->GetData(), command->GetData() + command->GetLength(),
                                      expected.GetData())
                               ? 0
                               : 1;
                indices.push_back(index);
            }
            // The references go before the completion is posted, so the last release of a packet
            // may happen on this thread and race with the other sessions' releases, which is the
            // case the test wants to provoke.
            batch.commands.clear();
            PostCompletion(batch.handler, {});
            lock.lock();
            // The damage, the count and the indices are updated in one locked section. A test that
            // sees the full read count therefore also sees the complete results behind it.
            m_damaged += damaged;
            m_readCount += indices.size();
            for (const std::uint32_t index : indices)
            {
                // The high byte is the stream: index 0x02000005 is packet 5 of stream 2, and
                // 0x02000005 >> 24 gives 2.
                m_byStream[index >> 24].push_back(index);
            }
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Batch> m_batches;
    bool m_stopping = false;
    std::size_t m_readCount = 0;
    std::size_t m_damaged = 0;
    std::map<std::uint32_t, std::vector<std::uint32_t>> m_byStream;
    // Must remain the last member, since the thread it starts uses all those above.
    std::thread m_reader;
};

// Two sources route their streams at once to the same subscribers, whose
// sessions read and let go of the shared packets on threads of their own:
// each subscriber reads every packet once, intact and in its stream's
// order; each packet's handlers run once, after the last subscriber let go
// of it, and nothing of it stays.
TEST(DataStreamRouterTest, PacketsSharedAmongSubscribersOnManyThreadsArriveWholeAndAreFreedOnce)
{
    constexpr std::uint32_t kSubscribers = 6;
    constexpr std::uint32_t kPackets = 1500;
    const std::vector<std::uint32_t> streamIDs{1, 2};
    auto control = std::make_shared<FakeMeetingControl>();
    auto factory = std::make_shared<RecordingFactory>();
    control->SetFactory(factory);
    std::vector<std::shared_ptr<DataStreamRouter>> streams;
    for (const std::uint32_t streamID : streamIDs)
    {
        streams.push_back(control->AddStream(streamID, 3, false));
    }
    std::vector<std::shared_ptr<ReadingSession>> sessions;
    std::vector<FakeMeetingControl::Participant> participants;
    for (std::uint32_t n = 0; n < kSubscribers; ++n)
    {
        participants.push_back(control->AddParticipant(100 + n));
        sessions.push_back(std::make_shared<ReadingSession>());
        // AddParticipant() has already installed a recording fake; this replaces it before any
        // subscription exists, so no packet goes to the fake.
        participants.back().router->SetRemoteSession(sessions.back());
        for (const auto& stream : streams)
        {
            control->Subscribe(participants.back(), stream);
        }
    }

    // Sized once and never resized: the handlers hold the addresses of these elements, and their
    // mutex makes them immovable anyway.
    std::vector<HandlerCalls> calls(streams.size());
    std::vector<std::thread> sources;
    for (std::size_t s = 0; s < streams.size(); ++s)
    {
        sources.emplace_back(
            [&, s]
            {
                for (std::uint32_t i = 0; i < kPackets; ++i)
                {
                    // The packet number fills the low 24 bits, which 1500 packets never exceed, so
                    // it cannot spill into the stream's byte.
                    const std::uint32_t index = (streamIDs[s] << 24) | i;
                    streams[s]->HandleDataStreamPacket(
                        NumberedPayloadCommand(kDataStreamType, index, 64 + i % 900),
                        Header(0, index), calls[s].Send(), calls[s].Ack());
                }
            });
    }
    for (auto& source : sources)
    {
        source.join();
    }
    // Each session must read both streams in full, 2 * 1500 = 3000 packets.
    const std::size_t everything = streams.size() * kPackets;
    for (const auto& session : sessions)
    {
        ASSERT_TRUE(WaitForTransport([&] { return session->ReadCount() == everything; },
                                     std::chrono::seconds(30)));
    }
    std::vector<std::uint32_t> inOrder(kPackets);
    for (const auto& session : sessions)
    {
        EXPECT_EQ(0u, session->Damaged());
        const auto byStream = session->ByStream();
        ASSERT_EQ(streamIDs.size(), byStream.size());
        for (const std::uint32_t streamID : streamIDs)
        {
            for (std::uint32_t i = 0; i < kPackets; ++i)
            {
                inOrder[i] = (streamID << 24) | i;
            }
            // Comparing the whole list catches a lost, repeated or reordered packet alike. Order
            // is checked within a stream only, as the two sources may interleave freely.
            EXPECT_EQ(inOrder, byStream.at(streamID)) << "stream " << streamID;
        }
    }
    for (auto& streamCalls : calls)
    {
        ASSERT_TRUE(
            WaitForTransport([&] { return streamCalls.Counts() == Calls(kPackets, kPackets); }));
    }
    WaitForIOWorker();
    for (auto& streamCalls : calls)
    {
        EXPECT_EQ(Calls(kPackets, kPackets), streamCalls.Counts());
    }
    std::lock_guard<std::mutex> lock(factory->mutex);
    ASSERT_EQ(everything, factory->made.size());
    for (const auto& made : factory->made)
    {
        // Expired means that no queue, session or pending work still owns the command. It is
        // checked only after the handlers have run and the I/O worker has been waited for.
        EXPECT_TRUE(made.expired());
    }
}

TEST(DataStreamRouterTest, ASubscriberBehindTheCacheGetsNothingLiveWhileTheCacheGrows)
{
    auto control = std::make_shared<FakeMeetingControl>();
    auto cache = std::make_shared<FakeStreamCache>();
    auto stream = control->AddStream(kStream, 1, true, nullptr, cache);
    Route(*stream, 1, 20);
    // A cache record is the payload plus a 5-byte header, so 20 bytes of payload make 25.
    EXPECT_EQ(25u, stream->GetCachedBytes());

    // The replay has not begun: the subscriber is 25 bytes behind.
    auto behind = control->AddParticipant(1);
    // Neither a cache reader nor StartReading() is given to this subscriber, so it cannot catch up
    // and must not turn live during the test.
    auto subscriber =
        std::make_shared<CSubscriber>(behind.router, stream, control->GetPriorizedCommandFactory());
    ASSERT_TRUE(stream->AddSubscriber(subscriber));
    ASSERT_TRUE(behind.router->AddSubscription(subscriber));
    Route(*stream, 2, 30);
    WaitForIOWorker();
    EXPECT_EQ(0u, behind.session->BatchCount());
    EXPECT_FALSE(subscriber->IsLive());
    // The second record adds 30 + 5 = 35 bytes to the 25. The stream's own count must agree with
    // what the writer really holds.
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
    // The cache is still empty at this point, so the subscriber has nothing to replay and packet 1
    // reaches it live.
    control->Subscribe(participant, stream);
    Route(*stream, 1, 50);
    ASSERT_TRUE(WaitForTransport([&] { return participant.session->BatchCount() == 1; }));
    EXPECT_EQ(55u, stream->GetCachedBytes());

    stream->SetWaitingForStart(true);
    HandlerCalls refused;
    Route(*stream, 2, 10, DataStreamRouter::kFlagEndOfCachedStream, &refused);
    ASSERT_TRUE(WaitForTransport([&] { return refused.Counts().second == 1; }));
    // A refused packet is dropped quietly: both handlers run once and report success, yet the
    // packet is not counted as routed and takes no sequence number.
    EXPECT_EQ(Calls(1, 1), refused.Counts());
    EXPECT_FALSE(refused.sends[0]);
    EXPECT_FALSE(refused.acks[0]);
    EXPECT_TRUE(stream->IsWaitingForStart());
    EXPECT_EQ(1u, stream->GetCounters().routedPackets);
    EXPECT_EQ(1u, control->Counter());

    Route(*stream, 3, 70,
          DataStreamRouter::kFlagStartOfStream | DataStreamRouter::kFlagEndOfCachedStream);
    EXPECT_FALSE(stream->IsWaitingForStart());
    // The count starts over with the start packet, 70 + 5 = 75. Added to the earlier 55 it would
    // be 130.
    EXPECT_EQ(75u, stream->GetCachedBytes());
    EXPECT_EQ(2u, stream->GetCounters().routedPackets);
    ASSERT_TRUE(WaitForTransport([&] { return participant.session->BatchCount() == 2; }));
    // Packet 3 directly follows packet 1 in the session's batches, which shows that the refused
    // packet 2 never reached the subscriber.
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
            // The control goes only after Subscribe(), which needs it. The stream is expected not
            // to keep it alive, and so to find none when the packet arrives.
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
        // This log prefix carries no stream number, unlike the "DataStreamRouter[40]" of the
        // end-of-cached-stream line.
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
    // A different subscriber object for the same participant: the participant's ID decides, so the
    // newcomer is refused and the first one stays in place.
    auto again = std::make_shared<CSubscriber>(first.router, stream, nullptr);
    EXPECT_FALSE(stream->AddSubscriber(again));
    ASSERT_EQ(2u, stream->GetSubscribers().size());
    EXPECT_EQ(kept, stream->GetSubscribers()[0]);
    EXPECT_FALSE(stream->AddSubscriber(nullptr));
    auto leaving = control->AddParticipant(4);
    auto orphan = std::make_shared<CSubscriber>(leaving.router, stream, nullptr);
    // The subscriber object still exists but its participant is gone, so there is no participant
    // to file it under and it is refused.
    leaving.router.reset();
    EXPECT_FALSE(stream->AddSubscriber(orphan));

    stream->SendToSubscribers(NumberedPayloadCommand(60, 9, 4));
    for (const auto* participant : {&first, &second})
    {
        const auto direct = participant->session->Direct();
        ASSERT_EQ(1u, direct.size());
        EXPECT_EQ(9u, kltest::IndexOf(direct[0].commands[0]));
    }
    // The source is not a subscriber of its own stream, so a command to the subscribers passes it
    // by.
    EXPECT_TRUE(source.session->Direct().empty());
    EXPECT_TRUE(stream->SendToSource(NumberedPayloadCommand(60, 10, 4)));
    ASSERT_EQ(1u, source.session->Direct().size());
    // Sending to the source reports failure in two separate cases: first the router exists but has
    // no session, then the router itself is gone.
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
    // The packet counts as routed although nobody can receive it. The direct commands sent before
    // do not count, so the total is 1.
    EXPECT_EQ(1u, stream->GetCounters().routedPackets);
}

}  // namespace datastreamroutertest
}  // namespace klasiolib
