// Two numbered endpoints joined in memory through a relay that drops or
// repeats chosen datagrams: every command arrives once and in order per
// stream, recovered from an immediate request, from a later arrival, from
// the 300 ms timer, or from the peer's acknowledgement after a lost tail.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/io/IOStrand.h"
#include "core/wire/BitScramble.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "tests/transport/udp/flow/UdpLossControlTestSupport.h"
#include "transport/base/TransportClock.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/buffers/UdpCmdBufferFactory.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"
#include "transport/udp/caches/CUDPSendCache.h"
#include "transport/udp/flow/CPacketGaps.h"
#include "transport/udp/flow/PacketFlowControl.h"
#include "transport/udp/flow/PacketLossControl.h"

namespace
{

using klasiolib::UdpCmdBufferPtr;

// The command in a received buffer's held short frame.
klhelper::CCommand ReadCommand(const klasiolib::IUdpCmdBuffer& buffer)
{
    const auto& stream = buffer.GetStreamBuf();
    if (stream.Size() < 5)
    {
        return klhelper::CCommand();
    }
    const std::uint8_t type = stream.Data()[2];
    // The type is at byte 2, a little-endian length at bytes 3 and 4, the payload from byte 5. The
    // length is cut to what the stream holds: with 9 bytes and a length field of 10, min(10, 4)
    // gives 4.
    const std::uint32_t length = std::min<std::uint32_t>(
        klasiolib::ReadU16LE(stream.Data() + 3), static_cast<std::uint32_t>(stream.Size() - 5));
    // Descrambling works in place, so it is done on a copy and the received buffer keeps its
    // bytes.
    std::vector<std::uint8_t> payload(stream.Data() + 5, stream.Data() + 5 + length);
    if (klhelper::IsBitScrambledCommand(type))
    {
        klhelper::BitDescramble(payload.data(), payload.size());
    }
    return klhelper::CCommand(type, payload.data(), length);
}

// What the relay does with one datagram: how many copies it passes on.
using RelayRule = std::function<int(char from, const klasiolib::IUdpCmdBuffer& datagram)>;

// One end of the link: a real loss control and flow control joined to the other end by Transmit
// and Arrive instead of a socket. The controls get this object through shared_from_this, so it has
// to be owned by a shared_ptr before Create is called; the constructor could not do that work.
class Endpoint : public klasiolib::IUdpConnectionLink, public std::enable_shared_from_this<Endpoint>
{
public:
    // The strand and the rule are kept by reference and must outlive the endpoint.
    Endpoint(char name, klhelper::IOStrand& strand, const RelayRule& rule)
        : m_name(name), m_strand(strand), m_rule(rule)
    {
    }

    void Create(std::unique_ptr<klasiolib::CPacketGaps> gaps)
    {
        loss = std::make_shared<klasiolib::PacketLossControl>(shared_from_this(), statistics,
                                                              m_strand, std::move(gaps));
        // The two controls need each other, so both are built first and then linked: loss gets the
        // flow control's access interface, flow gets the loss control.
        flow = std::make_shared<klasiolib::PacketFlowControl>(shared_from_this(), statistics);
        loss->SetFlowControl(flow->GetAccess());
        flow->SetLossControl(loss);
    }

    void Stop()
    {
        loss->Stop();
        flow->Stop();
    }

    void SetPeer(const std::shared_ptr<Endpoint>& peer) { m_peer = peer; }

    void SendCommand(const klhelper::CCommand& cmd)
    {
        const UdpCmdBufferPtr buffer = m_factory->CreateFromCCommand(cmd);
        // Runs before Transmit because the relay rule there looks at the packet number to decide
        // the datagram's fate.
        flow->PrepareOutgoing(buffer);
        Transmit(buffer);
    }

    void SendControlCommand(const klhelper::CCommand& cmd) override { SendCommand(cmd); }
    // Skips PrepareOutgoing, so a buffer that was prepared before, such as a resend, goes out
    // under the number it has, and the relay counts it under that number.
    void SendPriorityBuffer(const UdpCmdBufferPtr& buffer) override { Transmit(buffer); }
    bool IsStopped() const override { return false; }
    // The character code serves as the ID: 65 for 'A', 66 for 'B'.
    std::uint64_t GetConnectionID() const override { return static_cast<std::uint64_t>(m_name); }

    // (type, sequence number in the payload) of each command handed on.
    std::vector<std::pair<int, std::uint32_t>> Delivered() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_delivered;
    }

    std::shared_ptr<klasiolib::UdpStatisticsCollector> statistics =
        std::make_shared<klasiolib::UdpStatisticsCollector>();
    std::shared_ptr<klasiolib::PacketLossControl> loss;
    std::shared_ptr<klasiolib::PacketFlowControl> flow;

private:
    void Transmit(const UdpCmdBufferPtr& buffer)
    {
        // Stamped just before the socket would send it.
        flow->OnSent(buffer);
        const auto parts = buffer->GetSendBuffers();
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < parts.count; ++i)
        {
            // The parts are joined into a byte vector of their own, so the receiving end shares no
            // memory with the sender's buffer.
            bytes.insert(bytes.end(), parts.parts[i].data,
                         parts.parts[i].data + parts.parts[i].size);
        }
        // 0 loses the datagram and 2 duplicates it. OnSent has already run, so to the sending flow
        // control a lost datagram looks like any other.
        const int copies = m_rule(m_name, *buffer);
        auto peer = m_peer.lock();
        for (int i = 0; peer && i < copies; ++i)
        {
            // Posted rather than called directly: an arrival can make the peer send a request or
            // acknowledgement, which would otherwise re-enter this endpoint in the middle of its
            // own send.
            m_strand.Post([peer, bytes] { peer->Arrive(bytes); });
        }
    }

    void Arrive(const std::vector<std::uint8_t>& bytes)
    {
        const UdpCmdBufferPtr buffer = m_factory->CreateForReceive();
        const auto parts = buffer->GetReceiveBuffers(klasiolib::kUdpReceivePayload);
        std::memcpy(parts.parts[0].data, bytes.data(), 11);
        // Expects a datagram of at least 11 bytes: one of 40 is split into 11 for the first part
        // and 29 for the second.
        std::memcpy(parts.parts[1].data, bytes.data() + 11, bytes.size() - 11);
        buffer->CommitReceived(bytes.size());
        // Acknowledgements go to the loss control, which learns from them what the peer has sent;
        // resend requests go to the flow control, which owns the send cache. Both return early, so
        // neither shows up in Delivered.
        switch (buffer->GetCCmdType())
        {
            case klhelper::CMD_UDP_ACKPACKETS:
                loss->HandleUdpAckPackets(ReadCommand(*buffer));
                return;
            case klhelper::CMD_UDP_RESENDPACKETS:
                flow->HandleResendPackets(ReadCommand(*buffer));
                return;
            default:
                break;
        }
        // One arrival can release several buffers: when 2 comes in after 3 was held back,
        // ProcessReceived gives 2 and GetNextDeliverable then gives 3. A null result from the
        // first call means nothing can be handed on yet, and the loop body does not run.
        for (auto next = loss->ProcessReceived(buffer); next; next = loss->GetNextDeliverable())
        {
            const klhelper::CCommand cmd = ReadCommand(*next);
            // The sequence number follows 12 header bytes in a data-stream payload, but starts a
            // meeting payload. These offsets must match DataStreamCommand and MeetingCommand.
            const std::size_t offset = cmd.GetCommandType() == klhelper::CMD_DATA_STREAM ? 12 : 0;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_delivered.emplace_back(cmd.GetCommandType(),
                                     klasiolib::ReadU32LE(cmd.GetData() + offset));
        }
    }

    const char m_name;
    klhelper::IOStrand& m_strand;
    const RelayRule& m_rule;
    std::shared_ptr<klasiolib::UdpCmdBufferFactory> m_factory =
        std::make_shared<klasiolib::UdpCmdBufferFactoryPlc>(statistics);
    // Weak, because the endpoints point at each other and two shared pointers would keep both
    // alive for good.
    std::weak_ptr<Endpoint> m_peer;
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, std::uint32_t>> m_delivered;
};

// A data-stream command of stream 1 whose packet ID and payload are `seq`.
klhelper::CCommand DataStreamCommand(std::uint32_t seq)
{
    std::uint8_t payload[16] = {};
    // Bytes 4 to 7 hold the packet ID, 8 to 11 the stream, and 12 to 15 the number that Arrive
    // reads back; 0 to 3 stay zero.
    klasiolib::WriteU32LE(payload + 4, seq);
    klasiolib::WriteU32LE(payload + 8, 1);
    klasiolib::WriteU32LE(payload + 12, seq);
    return klhelper::CCommand(klhelper::CMD_DATA_STREAM, payload, sizeof(payload));
}

klhelper::CCommand MeetingCommand(std::uint32_t seq)
{
    std::uint8_t payload[4];
    klasiolib::WriteU32LE(payload, seq);
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, payload, sizeof(payload));
}

// A sends and B receives, both on one strand. Each test sets `policy` before its first Send, and
// `rule` applies it to A's numbered datagrams while counting them.
class UdpLossRecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = std::make_shared<Endpoint>('A', strand, rule);
        b = std::make_shared<Endpoint>('B', strand, rule);
        kltest::OnStrand(strand,
                         [&]
                         {
                             a->Create(std::make_unique<klasiolib::CPacketGaps>());
                             // Called from SetUp rather than a constructor, so a derived fixture's
                             // override is the one that runs.
                             b->Create(GapsOfB());
                             a->SetPeer(b);
                             b->SetPeer(a);
                         });
    }

    // The gap list of the receiving end, on the transport clock.
    virtual std::unique_ptr<klasiolib::CPacketGaps> GapsOfB()
    {
        return std::make_unique<klasiolib::CPacketGaps>();
    }

    void TearDown() override
    {
        kltest::OnStrand(strand,
                         [&]
                         {
                             a->Stop();
                             b->Stop();
                         });
        // Arrivals already posted keep their endpoint alive but still use the fixture's strand and
        // rule, so they have to finish before the fixture is destroyed.
        kltest::WaitForIOWorker();
    }

    // Not part of SetUp, so that a test can leave the timers off and prove that recovery came from
    // arrivals alone.
    void StartTimers()
    {
        kltest::OnStrand(strand,
                         [&]
                         {
                             a->loss->Start();
                             b->loss->Start();
                         });
    }

    void Send(const std::vector<klhelper::CCommand>& commands)
    {
        // The whole batch goes out in one strand task, so the arrivals it posts run after the last
        // command has been sent.
        kltest::OnStrand(strand,
                         [&]
                         {
                             for (const auto& cmd : commands)
                             {
                                 a->SendCommand(cmd);
                             }
                         });
    }

    // How often A's datagram numbered `number` was passed on so far.
    int& Transmissions(std::uint32_t number)
    {
        // Dropped datagrams count too: a number lost once and then resent reads 2. One the relay
        // has not seen reads 0, as the map creates the entry.
        std::lock_guard<std::mutex> lock(mutex);
        return transmissions[number];
    }

    static std::vector<std::uint32_t> OfType(const std::vector<std::pair<int, std::uint32_t>>& all,
                                             int type)
    {
        std::vector<std::uint32_t> out;
        for (const auto& [t, seq] : all)
        {
            if (t == type)
            {
                out.push_back(seq);
            }
        }
        return out;
    }

    bool WaitForDelivered(std::size_t count)
    {
        // Stops waiting at `count` or more, so a test that must rule out extra deliveries has to
        // check the exact list afterwards.
        return kltest::WaitForTransport([&] { return b->Delivered().size() >= count; });
    }

    // Passes everything once unless a case sets `drop` or `repeat`.
    std::function<int(std::uint32_t number, int transmission)> policy = [](std::uint32_t, int)
    { return 1; };
    RelayRule rule = [this](char from, const klasiolib::IUdpCmdBuffer& datagram)
    {
        // B's requests and acknowledgements, and whatever A sends unnumbered, pass once and are
        // not counted, so a policy can disturb only A's numbered traffic.
        if (from != 'A' || !datagram.IsSequenced())
        {
            return 1;
        }
        const std::uint32_t number = klasiolib::PacketNumberOnWire(datagram.GetPacketNumber());
        std::lock_guard<std::mutex> lock(mutex);
        // The policy sees the count before the increment: 0 for the first sending, 1 for the first
        // resend. It runs under the mutex, so it must not call Transmissions.
        return policy(number, transmissions[number]++);
    };

    std::mutex mutex;
    std::map<std::uint32_t, int> transmissions;
    klhelper::IOStrand strand;
    std::shared_ptr<Endpoint> a;
    std::shared_ptr<Endpoint> b;
};

std::vector<std::uint32_t> Sequence(std::uint32_t count)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 1; i <= count; ++i)
    {
        out.push_back(i);
    }
    return out;
}

TEST_F(UdpLossRecoveryTest, ADroppedDatagramIsRequestedAtOnceAndCachesReleaseInOrder)
{
    // Numbers 1 … 8 alternate between the two streams; 3 (meeting 2) and 6
    // (data 3) are lost once. No timers run: only the immediate requests
    // can recover them.
    policy = [](std::uint32_t number, int transmission)
    { return (number == 3 || number == 6) && transmission == 0 ? 0 : 1; };
    std::vector<klhelper::CCommand> commands;
    for (std::uint32_t seq = 1; seq <= 4; ++seq)
    {
        // This order fixes the packet numbers: sequence s becomes 2s - 1 for the meeting and 2s
        // for the data command, so meeting 2 is number 3 and data 3 is number 6.
        commands.push_back(MeetingCommand(seq));
        commands.push_back(DataStreamCommand(seq));
    }
    Send(commands);
    ASSERT_TRUE(WaitForDelivered(8));
    kltest::WaitForIOWorker();
    const auto delivered = b->Delivered();
    EXPECT_EQ(delivered.size(), 8u);
    EXPECT_EQ(OfType(delivered, klhelper::CMD_MEETING_CONTROL), Sequence(4));
    EXPECT_EQ(OfType(delivered, klhelper::CMD_DATA_STREAM), Sequence(4));
    // The lost sending plus one resend; 3 would mean the same gap was requested twice.
    EXPECT_EQ(Transmissions(3), 2);
    EXPECT_EQ(Transmissions(6), 2);
}

TEST_F(UdpLossRecoveryTest, ALostResendIsRequestedAgainByTheTimer)
{
    policy = [](std::uint32_t number, int transmission)
    { return number == 2 && transmission < 2 ? 0 : 1; };
    StartTimers();
    Send({DataStreamCommand(1), DataStreamCommand(2), DataStreamCommand(3)});
    ASSERT_TRUE(kltest::WaitForTransport([&] { return Transmissions(2) >= 2; }));
    // 3 has no way past the gap at 2, so 1 is the only delivery so far.
    EXPECT_EQ(OfType(b->Delivered(), klhelper::CMD_DATA_STREAM), Sequence(1));
    klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(400));
    ASSERT_TRUE(WaitForDelivered(3));
    EXPECT_EQ(OfType(b->Delivered(), klhelper::CMD_DATA_STREAM), Sequence(3));
    // A lower bound, since the timer may ask more than once before the resend gets through.
    EXPECT_GE(Transmissions(2), 3);
}

// The receiving end's request ages on a clock that only the test moves, so
// that a slow machine cannot age a request between two steps.
class UdpLossRecoveryHeldClockTest : public UdpLossRecoveryTest
{
protected:
    class HeldClockGaps : public klasiolib::CPacketGaps
    {
    public:
        explicit HeldClockGaps(const std::atomic<std::uint64_t>& now) : m_now(now) {}

    protected:
        // Atomic because the test thread moves the clock while the strand reads it.
        std::uint64_t NowMilliseconds() const override { return m_now; }

    private:
        const std::atomic<std::uint64_t>& m_now;
    };

    std::unique_ptr<klasiolib::CPacketGaps> GapsOfB() override
    {
        return std::make_unique<HeldClockGaps>(gapClockMs);
    }

    // Destroyed before the endpoints in the base fixture, so B's gap list must not read it after
    // TearDown.
    std::atomic<std::uint64_t> gapClockMs{1000};
};

TEST_F(UdpLossRecoveryHeldClockTest, ALostResendIsRequestedAgainByALaterArrivalNotBeforeItsAge)
{
    // The first request and the first resend of 2 are lost; no timers run,
    // so only the datagrams that arrive after it can ask again.
    policy = [](std::uint32_t number, int transmission)
    { return number == 2 && transmission < 2 ? 0 : 1; };
    Send({DataStreamCommand(1), DataStreamCommand(2), DataStreamCommand(3)});
    ASSERT_TRUE(kltest::WaitForTransport([&] { return Transmissions(2) >= 2; }));
    // Within the reordering age another arrival asks for nothing more.
    Send({DataStreamCommand(4)});
    kltest::WaitForIOWorker();
    // The clock has not moved since the first request, so its age is still 0 when 4 arrives.
    EXPECT_EQ(Transmissions(2), 2);
    EXPECT_EQ(OfType(b->Delivered(), klhelper::CMD_DATA_STREAM), Sequence(1));
    // Moves the clock by exactly the limit, so a request that has just reached this age must
    // already count as due.
    gapClockMs += klasiolib::PacketLossControl::kResendAgeReorderingMs;
    Send({DataStreamCommand(5)});
    ASSERT_TRUE(WaitForDelivered(5));
    EXPECT_EQ(OfType(b->Delivered(), klhelper::CMD_DATA_STREAM), Sequence(5));
    EXPECT_EQ(Transmissions(2), 3);
}

TEST_F(UdpLossRecoveryTest, ADuplicateIsCountedAndHandedOnOnce)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    // Both copies of 2 are posted ahead of 3, so the second one arrives when 2 has already been
    // handed on.
    policy = [](std::uint32_t number, int) { return number == 2 ? 2 : 1; };
    Send({DataStreamCommand(1), DataStreamCommand(2), DataStreamCommand(3)});
    ASSERT_TRUE(WaitForDelivered(3));
    kltest::WaitForIOWorker();
    EXPECT_EQ(OfType(b->Delivered(), klhelper::CMD_DATA_STREAM), Sequence(3));
    b->statistics->SetConnectionID(66);
    b->statistics->Dump();
    // The space after the 1 keeps a count such as 10 from matching.
    EXPECT_TRUE(log.WaitForLine("UdpConnection[66]: UDP statistics: dp=1 "));
}

TEST_F(UdpLossRecoveryTest, ALostTailIsRecoveredFromThePeersAcknowledgement)
{
    policy = [](std::uint32_t number, int transmission)
    { return number == 3 && transmission == 0 ? 0 : 1; };
    // Needed here because the acknowledgement that reveals the loss is sent periodically, not in
    // answer to an arrival.
    StartTimers();
    Send({DataStreamCommand(1), DataStreamCommand(2), DataStreamCommand(3)});
    ASSERT_TRUE(WaitForDelivered(2));
    // Nothing after 3 reveals its loss; A's acknowledgement, every 150 ms
    // while its send cache holds 3, tells B that 3 was sent.
    klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(200));
    ASSERT_TRUE(WaitForDelivered(3));
    EXPECT_EQ(OfType(b->Delivered(), klhelper::CMD_DATA_STREAM), Sequence(3));
    // And B's acknowledgements release A's send cache.
    ASSERT_TRUE(kltest::WaitForTransport(
        [&]
        {
            // Starts at 1 so that the wait can end only on a zero actually read from the cache,
            // which is done on the strand where the flow control works.
            std::size_t entries = 1;
            kltest::OnStrand(strand, [&] { entries = a->flow->GetSendCache().GetEntryCount(); });
            return entries == 0;
        }));
}

}  // namespace
