// The receiving side of the numbered UDP connection: gaps and their resend
// requests, duplicates, acknowledgements and their intervals, a lost tail
// revealed by the peer's acknowledgement, the bound on numbers far ahead,
// and the wire form of the acknowledgement and resend commands.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/io/IOStrand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "tests/transport/udp/flow/UdpLossControlTestSupport.h"
#include "transport/base/TransportClock.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/buffers/UdpCmdBufferPlc.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"
#include "transport/udp/flow/CPacketGaps.h"
#include "transport/udp/flow/PacketLossControl.h"

namespace
{

using klasiolib::UdpCmdBufferPtr;

// CMD_UDP_ACK2, which nothing here sends.
constexpr std::uint16_t kCmdUdpAck2 = 115;

// A received data-stream datagram of stream 1, numbered `id`, with packet
// ID `id` in its data-stream header; 0x0b: sequenced, a group by itself.
UdpCmdBufferPtr Datagram(std::uint32_t id, std::uint32_t acknowledged = 0,
                         std::uint8_t flags = 0x0b)
{
    auto buffer = std::make_shared<klasiolib::UdpCmdBufferPlc>();
    const auto parts = buffer->GetReceiveBuffers(klasiolib::kUdpReceivePayload);
    klasiolib::WriteU32LE(parts.parts[0].data, id);
    klasiolib::WriteU32LE(parts.parts[0].data + 4, acknowledged);
    parts.parts[0].data[10] = flags;
    std::uint8_t* frame = parts.parts[1].data;
    std::memset(frame, 0, 17);
    frame[0] = 0x17;
    frame[1] = 0x24;
    frame[2] = klhelper::CMD_DATA_STREAM;
    frame[3] = 12;
    klasiolib::WriteU32LE(frame + 5 + 4, id);
    klasiolib::WriteU32LE(frame + 5 + 8, 1);
    buffer->CommitReceived(11 + 17);
    return buffer;
}

class PacketLossControlTest : public ::testing::Test
{
protected:
    PacketLossControlTest()
    {
        control = std::make_shared<klasiolib::PacketLossControl>(connection, statistics, strand);
        control->SetFlowControl(flow);
    }

    ~PacketLossControlTest() override
    {
        kltest::OnStrand(strand, [&] { control->Stop(); });
        kltest::WaitForIOWorker();
    }

    // The packet IDs handed on for the datagram, with what became ready.
    std::vector<std::uint32_t> Receive(const UdpCmdBufferPtr& buffer)
    {
        std::vector<std::uint32_t> out;
        kltest::OnStrand(strand,
                         [&]
                         {
                             for (auto next = control->ProcessReceived(buffer); next;
                                  next = control->GetNextDeliverable())
                             {
                                 out.push_back(next->GetPacketNumber().value_or(0));
                             }
                         });
        return out;
    }

    klasiolib::UdpPacketNumber LastInOrder()
    {
        klasiolib::UdpPacketNumber result;
        kltest::OnStrand(strand, [&] { result = control->GetLastInOrder(); });
        return result;
    }

    klhelper::IOStrand strand;
    std::shared_ptr<kltest::RecordingConnectionLink> connection =
        std::make_shared<kltest::RecordingConnectionLink>();
    std::shared_ptr<kltest::RecordingFlowControl> flow =
        std::make_shared<kltest::RecordingFlowControl>();
    std::shared_ptr<klasiolib::UdpStatisticsCollector> statistics =
        std::make_shared<klasiolib::UdpStatisticsCollector>();
    std::shared_ptr<klasiolib::PacketLossControl> control;
};

using V = std::vector<std::uint32_t>;

TEST_F(PacketLossControlTest, AGapIsRequestedAtOnceAndFilledInOrder)
{
    EXPECT_EQ(Receive(Datagram(1)), V{1});
    EXPECT_EQ(Receive(Datagram(2)), V{2});
    EXPECT_EQ(Receive(Datagram(4)), V{});
    ASSERT_EQ(connection->ResendRequests().size(), 1u);
    EXPECT_EQ(connection->ResendRequests()[0].first, 3u);
    EXPECT_EQ(connection->ResendRequests()[0].last, 3u);
    EXPECT_EQ(LastInOrder(), 2u);
    EXPECT_EQ(control->GetAckInterval(), klasiolib::PacketLossControl::kBusyAckInterval);
    EXPECT_EQ(Receive(Datagram(3)), (V{3, 4}));
    EXPECT_EQ(LastInOrder(), 4u);
}

TEST_F(PacketLossControlTest, ADuplicateIsCountedAndAnsweredWithOneAcknowledgement)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    statistics->SetConnectionID(17);
    EXPECT_EQ(Receive(Datagram(1)), V{1});
    const std::size_t acksBefore = connection->Acks().size();
    EXPECT_EQ(Receive(Datagram(1)), V{});
    EXPECT_EQ(connection->Acks().size(), acksBefore + 1);
    EXPECT_EQ(connection->Acks().back().lastInOrder, 1u);
    statistics->Dump();
    EXPECT_TRUE(log.WaitForLine("UdpConnection[17]: UDP statistics: dp=1 "));
}

TEST_F(PacketLossControlTest, InOrderPacketsAreAcknowledgedFirstAndAfterMoreThanTen)
{
    flow->lastSent = 6u;
    for (std::uint32_t id = 1; id <= 12; ++id)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(Receive(Datagram(id)), V{id});
        EXPECT_EQ(connection->Acks().size(), id < 12 ? 1u : 2u);
    }
    const auto acks = connection->Acks();
    EXPECT_EQ(acks[0].lastInOrder, 1u);
    EXPECT_EQ(acks[0].highestSent, 6u);
    EXPECT_EQ(acks[1].lastInOrder, 12u);
    EXPECT_EQ(control->GetLastAcknowledged(), 12u);
}

TEST_F(PacketLossControlTest, BehindAGapAcknowledgementsFollowEachBurstAndTheFilledGapAtOnce)
{
    Receive(Datagram(1));
    ASSERT_EQ(connection->Acks().size(), 1u);
    // 2 is missing: 3 … 40 arrive behind it. An acknowledgement still goes
    // after more than ten packets, but not for each one after that: they
    // would all repeat "1".
    for (std::uint32_t id = 3; id <= 40; ++id)
    {
        Receive(Datagram(id));
    }
    auto acks = connection->Acks();
    ASSERT_EQ(acks.size(), 4u);  // after 12, 23 and 34
    for (const auto& ack : acks)
    {
        EXPECT_EQ(ack.lastInOrder, 1u);
    }
    // The filled gap moves the in-order number: acknowledged at once.
    EXPECT_EQ(Receive(Datagram(2)).size(), 39u);
    acks = connection->Acks();
    ASSERT_EQ(acks.size(), 5u);
    EXPECT_EQ(acks.back().lastInOrder, 40u);
}

TEST_F(PacketLossControlTest, TheAcknowledgedNumberOfEachDatagramReachesTheFlowControl)
{
    Receive(Datagram(1, 7));
    Receive(Datagram(2, 0));
    ASSERT_EQ(flow->acknowledged.size(), 2u);
    EXPECT_EQ(flow->acknowledged[0], 7u);
    EXPECT_EQ(flow->acknowledged[1], 0u);
}

TEST_F(PacketLossControlTest, APeersAcknowledgementRevealsALostTail)
{
    Receive(Datagram(1));
    Receive(Datagram(2));
    Receive(Datagram(3));
    connection->Clear();
    flow->acknowledged.clear();
    kltest::OnStrand(strand,
                     [&] {
                         control->HandleUdpAckPackets(
                             klasiolib::BuildUdpAckPackets(klasiolib::UdpAckPackets{9, 5}));
                     });
    ASSERT_EQ(connection->ResendRequests().size(), 1u);
    EXPECT_EQ(connection->ResendRequests()[0].first, 4u);
    EXPECT_EQ(connection->ResendRequests()[0].last, 5u);
    ASSERT_EQ(flow->acknowledged.size(), 1u);
    EXPECT_EQ(flow->acknowledged[0], 9u);
    // The tail is not a gap.
    EXPECT_EQ(LastInOrder(), 3u);

    connection->Clear();
    kltest::OnStrand(strand,
                     [&] {
                         control->HandleUdpAckPackets(
                             klasiolib::BuildUdpAckPackets(klasiolib::UdpAckPackets{3, 3}));
                     });
    EXPECT_TRUE(connection->ResendRequests().empty());
}

TEST_F(PacketLossControlTest, AShortAcknowledgementIsLoggedAndIgnored)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    const std::uint8_t payload[7] = {9, 0, 0, 0, 5, 0, 0};
    kltest::OnStrand(strand,
                     [&] {
                         control->HandleUdpAckPackets(
                             klhelper::CCommand(klhelper::CMD_UDP_ACKPACKETS, payload, 7));
                     });
    EXPECT_TRUE(flow->acknowledged.empty());
    EXPECT_TRUE(connection->ResendRequests().empty());
    EXPECT_TRUE(log.WaitForLine(
        "PacketLossControl[17]::HandleUdpAckPackets size is 7 bytes, expected bytes: 8"));
}

TEST_F(PacketLossControlTest, APacketFarAheadIsDroppedAndLoggedWithoutOpeningGaps)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    EXPECT_EQ(Receive(Datagram(1)), V{1});
    connection->Clear();
    const std::uint32_t tooFar = 2 + klasiolib::PacketLossControl::kMaxPacketsAhead + 1;
    EXPECT_EQ(Receive(Datagram(tooFar, 99)), V{});
    EXPECT_EQ(LastInOrder(), 1u);
    EXPECT_TRUE(connection->ResendRequests().empty());
    EXPECT_EQ(flow->acknowledged.size(), 1u);  // only packet 1's
    EXPECT_TRUE(log.WaitForLine("is too far ahead of 2, dropped"));

    // At the bound the gaps are opened and requested as one range.
    EXPECT_EQ(Receive(Datagram(tooFar - 1)), V{});
    ASSERT_EQ(connection->ResendRequests().size(), 1u);
    EXPECT_EQ(connection->ResendRequests()[0].first, 2u);
    EXPECT_EQ(connection->ResendRequests()[0].last, tooFar - 2);
}

TEST_F(PacketLossControlTest, DatagramsOutsideLossControlPassUntouched)
{
    const auto plain = Datagram(0, 5, 0x03);
    EXPECT_EQ(Receive(plain), V{0});
    EXPECT_TRUE(flow->acknowledged.empty());
    EXPECT_TRUE(connection->Acks().empty());
}

TEST_F(PacketLossControlTest, AShortDataStreamHeaderIsLoggedAndNotHandedOn)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto buffer = std::make_shared<klasiolib::UdpCmdBufferPlc>();
    const auto parts = buffer->GetReceiveBuffers(klasiolib::kUdpReceivePayload);
    klasiolib::WriteU32LE(parts.parts[0].data, 1);
    parts.parts[0].data[10] = 0x0b;
    const std::uint8_t frame[] = {0x17, 0x24, klhelper::CMD_DATA_STREAM, 2, 0, 1, 2};
    std::memcpy(parts.parts[1].data, frame, sizeof(frame));
    buffer->CommitReceived(11 + sizeof(frame));
    EXPECT_EQ(Receive(buffer), V{});
    EXPECT_TRUE(log.WaitForLine("CPacketLossControl::Process()"));
}

TEST_F(PacketLossControlTest, ASenderWaitingForAcknowledgementsAcknowledgesOnTheBusyInterval)
{
    kltest::OnStrand(strand, [&] { control->Start(); });
    flow->lastSent = 5u;
    flow->unacknowledged = true;
    const auto interval = [&]
    {
        std::chrono::milliseconds value{};
        kltest::OnStrand(strand, [&] { value = control->GetAckInterval(); });
        return value;
    };
    kltest::OnStrand(strand, [&] { control->SendCacheChanged(); });
    ASSERT_TRUE(kltest::WaitForTransport(
        [&] { return interval() == klasiolib::PacketLossControl::kBusyAckInterval; }));
    // At once and then on the timer, each telling the peer what was sent.
    ASSERT_TRUE(kltest::WaitForTransport([&] { return connection->Acks().size() == 1; }));
    klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(200));
    ASSERT_TRUE(kltest::WaitForTransport([&] { return connection->Acks().size() >= 2; }));
    EXPECT_EQ(connection->Acks().back().highestSent, 5u);

    flow->unacknowledged = false;
    kltest::OnStrand(strand, [&] { control->SendCacheChanged(); });
    ASSERT_TRUE(kltest::WaitForTransport(
        [&] { return interval() == klasiolib::PacketLossControl::kIdleAckInterval; }));
}

TEST_F(PacketLossControlTest, TheTimerRequestsAGapAgainOnceItsRequestIs300MsOld)
{
    kltest::OnStrand(strand, [&] { control->Start(); });
    Receive(Datagram(1));
    Receive(Datagram(3));
    ASSERT_EQ(connection->ResendRequests().size(), 1u);
    klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(400));
    ASSERT_TRUE(kltest::WaitForTransport([&] { return connection->ResendRequests().size() >= 2; }));
    EXPECT_EQ(connection->ResendRequests()[1].first, 2u);
    EXPECT_EQ(connection->ResendRequests()[1].last, 2u);
    // The busy interval's timer acknowledges on its own.
    const std::size_t acks = connection->Acks().size();
    klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(400));
    ASSERT_TRUE(kltest::WaitForTransport([&] { return connection->Acks().size() > acks; }));
    EXPECT_EQ(connection->Acks().back().lastInOrder, 1u);
}

// The timer keeps asking: each 300 ms step of the clock brings one more
// request for the gap that stays open, and once it is filled none follows.
TEST_F(PacketLossControlTest, AGapThatStaysOpenIsRequestedAgainEvery300Ms)
{
    kltest::OnStrand(strand, [&] { control->Start(); });
    Receive(Datagram(1));
    Receive(Datagram(3));
    ASSERT_EQ(connection->ResendRequests().size(), 1u);
    for (std::size_t step = 1; step <= 4; ++step)
    {
        SCOPED_TRACE(step);
        klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(300));
        ASSERT_TRUE(kltest::WaitForTransport(
            [&] { return connection->ResendRequests().size() >= step + 1; }));
        EXPECT_EQ(connection->ResendRequests().size(), step + 1);
        EXPECT_EQ(connection->ResendRequests().back().first, 2u);
        EXPECT_EQ(connection->ResendRequests().back().last, 2u);
    }
    EXPECT_EQ(Receive(Datagram(2)), (V{2, 3}));
    const std::size_t requests = connection->ResendRequests().size();
    // Long enough for the resend timer to have run many times, and for the
    // acknowledgement timer to show that time was taken into account.
    const std::size_t acks = connection->Acks().size();
    for (int step = 0; step < 4; ++step)
    {
        klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(300));
        kltest::WaitForIOWorker();
    }
    klasiolib::TransportClock::AdvanceForTests(klasiolib::PacketLossControl::kIdleAckInterval);
    ASSERT_TRUE(kltest::WaitForTransport([&] { return connection->Acks().size() > acks; }));
    EXPECT_EQ(connection->Acks().back().lastInOrder, 3u);
    EXPECT_EQ(connection->ResendRequests().size(), requests);
}

TEST(PacketLossControlLegacyTest, HandsEverythingOnAndIgnoresAcknowledgements)
{
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    klhelper::IOStrand strand;
    auto control = std::make_shared<klasiolib::PacketLossControlLegacy>(strand);
    const auto buffer = Datagram(5);
    EXPECT_EQ(control->ProcessReceived(buffer), buffer);
    EXPECT_EQ(control->GetNextDeliverable(), nullptr);
    EXPECT_FALSE(control->GetLastInOrder().has_value());
    control->HandleUdpAck2(klhelper::CCommand(kCmdUdpAck2));
    EXPECT_TRUE(
        log.WaitForLine("PacketLossControlBase::HandleUdpAck2(): CMD_UDP_ACK2 not handled"));
}

// A clock the test sets, for the request ages.
class ManualGaps : public klasiolib::CPacketGaps
{
public:
    std::uint64_t now = 1000;

protected:
    std::uint64_t NowMilliseconds() const override { return now; }
};

TEST(CPacketGapsTest, DueRangesGroupConsecutiveGapsOldEnoughAndRestampThem)
{
    using R = std::vector<klasiolib::PacketRange>;
    ManualGaps gaps;
    gaps.AddRange(0xFFFFFFFEu, 1);  // across the wrap: FFFFFFFE, FFFFFFFF, 0, 1
    gaps.now += 100;
    gaps.AddRange(3, 4);
    EXPECT_EQ(gaps.First(), 0xFFFFFFFEu);
    gaps.now += 199;
    EXPECT_EQ(gaps.TakeDueRanges(300), R{});
    gaps.now += 1;
    EXPECT_EQ(gaps.TakeDueRanges(300), (R{{0xFFFFFFFEu, 1}}));
    EXPECT_EQ(gaps.TakeDueRanges(300), R{});
    EXPECT_EQ(gaps.TakeDueRanges(30, 3u), (R{{3, 3}}));
    // 4 was left out of that walk: it is due on its own 300 ms after its
    // request, while every other gap was asked for since.
    gaps.now += 100;
    EXPECT_EQ(gaps.TakeDueRanges(300), (R{{4, 4}}));
    EXPECT_TRUE(gaps.Remove(0));
    EXPECT_FALSE(gaps.Remove(0));
    gaps.now += 300;
    EXPECT_EQ(gaps.TakeDueRanges(300), (R{{0xFFFFFFFEu, 0xFFFFFFFFu}, {1, 1}, {3, 4}}));
    EXPECT_TRUE(gaps.Any());
}

TEST(UdpControlCommandTest, GoldenBytesAndRefusedTruncations)
{
    struct Case
    {
        const char* name;
        klhelper::CCommand cmd;
        const char* frame;  // the payload is bit-rotated on the wire
    };
    const Case cases[] = {
        {"ack", klasiolib::BuildUdpAckPackets({0x01020304, 5}), "17246f 0800 0201810082800000"},
        {"resend", klasiolib::BuildUdpResendPackets({3, 5}),
         "17246e 0c00 060000000180000002800000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> frame;
        ASSERT_TRUE(c.cmd.WriteTo(frame));
        EXPECT_EQ(kltest::ToHex(frame), kltest::ToHex(kltest::FromHex(c.frame)));
    }
    const auto ack = klasiolib::ParseUdpAckPackets(cases[0].cmd);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->lastInOrder, 0x01020304u);
    EXPECT_EQ(ack->highestSent, 5u);
    const auto resend = klasiolib::ParseUdpResendPackets(cases[1].cmd);
    ASSERT_TRUE(resend);
    EXPECT_EQ(resend->first, 3u);
    EXPECT_EQ(resend->last, 5u);
    for (std::uint32_t length = 0; length < 12; ++length)
    {
        SCOPED_TRACE(length);
        const klhelper::CCommand truncatedResend(klhelper::CMD_UDP_RESENDPACKETS,
                                                 cases[1].cmd.GetData(), length);
        EXPECT_FALSE(klasiolib::ParseUdpResendPackets(truncatedResend));
        if (length < 8)
        {
            const klhelper::CCommand truncatedAck(klhelper::CMD_UDP_ACKPACKETS,
                                                  cases[0].cmd.GetData(), length);
            EXPECT_FALSE(klasiolib::ParseUdpAckPackets(truncatedAck));
        }
    }
}

}  // namespace
