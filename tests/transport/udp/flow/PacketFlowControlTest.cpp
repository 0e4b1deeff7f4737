// The sending side of the numbered UDP connection: numbering and flags,
// the send cache behind OnSent, the send window, resend requests.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/io/IOStrand.h"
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
#include "transport/udp/caches/CUDPSendCache.h"
#include "transport/udp/flow/PacketFlowControl.h"

namespace
{

using klasiolib::UdpCmdBufferPtr;

class FixedLossControl : public klasiolib::IPacketLossControlAccess
{
public:
    klasiolib::UdpPacketNumber GetLastInOrder() const override { return lastInOrder; }
    klasiolib::UdpPacketNumber lastInOrder;
};

class PacketFlowControlTest : public ::testing::Test
{
protected:
    PacketFlowControlTest()
    {
        flow->SetLossControl(loss);
        flow->ConnectReadyToSend([this] { ++readyCalls; });
    }

    UdpCmdBufferPtr Prepared(std::uint16_t type, std::size_t payload = 10,
                             std::uint8_t pieceFlags = klhelper::CCommand::kPieceWhole)
    {
        const std::string bytes(payload, 'd');
        klhelper::CCommand cmd(type, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        cmd.SetPieceFlags(pieceFlags);
        UdpCmdBufferPtr buffer = factory->CreateFromCCommand(cmd);
        flow->PrepareOutgoing(buffer);
        return buffer;
    }

    std::shared_ptr<klasiolib::UdpStatisticsCollector> statistics =
        std::make_shared<klasiolib::UdpStatisticsCollector>();
    std::shared_ptr<klasiolib::UdpCmdBufferFactory> factory =
        std::make_shared<klasiolib::UdpCmdBufferFactoryPlc>(statistics);
    std::shared_ptr<kltest::RecordingConnectionLink> connection =
        std::make_shared<kltest::RecordingConnectionLink>();
    std::shared_ptr<FixedLossControl> loss = std::make_shared<FixedLossControl>();
    std::shared_ptr<klasiolib::PacketFlowControl> flow =
        std::make_shared<klasiolib::PacketFlowControl>(connection, statistics);
    int readyCalls = 0;
};

TEST_F(PacketFlowControlTest, OnlyProtectedCommandsAndDataStreamsAreSequencedAndNumbered)
{
    const auto data1 = Prepared(klhelper::CMD_DATA_STREAM);
    const auto plain = Prepared(klhelper::CMD_UDP_HEARTBEAT);
    const auto meeting = Prepared(klhelper::CMD_MEETING_CONTROL);
    const auto unnumbered =
        Prepared(klhelper::CMD_DATA_STREAM, 10,
                 klhelper::CCommand::kPieceWhole | klhelper::CCommand::kPiecePriority);
    const auto meeting2 = Prepared(klhelper::CMD_MEETING_CONTROL);

    EXPECT_EQ(data1->GetPacketNumber(), 1u);
    EXPECT_EQ(data1->GetFlags(), 0x0b);
    EXPECT_EQ(plain->GetPacketNumber(), 0u);  // unset, written as 0
    EXPECT_EQ(plain->GetFlags(), 0x03);
    EXPECT_EQ(meeting->GetPacketNumber(), 2u);
    EXPECT_EQ(unnumbered->GetPacketNumber(), 0u);
    EXPECT_TRUE(unnumbered->IsSequenced());
    EXPECT_TRUE(unnumbered->IsUnnumbered());
    EXPECT_EQ(meeting2->GetPacketNumber(), 3u);
    // The protection counters of the two meeting commands: 1 and 2.
    const auto counterOf = [](const UdpCmdBufferPtr& buffer)
    { return buffer->GetSendBuffers().parts[2].data[0]; };
    EXPECT_EQ(counterOf(meeting), 1);
    EXPECT_EQ(counterOf(meeting2), 2);

    EXPECT_TRUE(data1->NeedsSendCache());
    EXPECT_FALSE(plain->NeedsSendCache());
    EXPECT_FALSE(unnumbered->NeedsSendCache());
}

TEST_F(PacketFlowControlTest, OnSentCachesNumberedDatagramsAndStampsTheLastInOrderNumber)
{
    EXPECT_FALSE(flow->GetLastPacketNumberSent());
    loss->lastInOrder = 41u;
    const auto a = Prepared(klhelper::CMD_DATA_STREAM);
    const auto plain = Prepared(klhelper::CMD_UDP_HEARTBEAT);
    flow->OnSent(a);
    flow->OnSent(plain);
    flow->OnSent(nullptr);
    EXPECT_EQ(a->GetAcknowledgedNumber(), 41u);
    EXPECT_EQ(plain->GetAcknowledgedNumber(), 41u);
    EXPECT_EQ(flow->GetLastPacketNumberSent(), 1u);
    EXPECT_EQ(flow->GetSendCache().GetEntryCount(), 1u);
    EXPECT_EQ(flow->GetSendCache().GetCachedBytes(), a->GetStreamBuf().Size());

    // A resent datagram is not cached twice.
    a->SetResent(true);
    flow->OnSent(a);
    EXPECT_EQ(flow->GetSendCache().GetEntryCount(), 1u);
    EXPECT_EQ(flow->CopySendCache()->GetEntryCount(), 1u);
}

TEST_F(PacketFlowControlTest, AFullWindowHoldsBackUntilAnAcknowledgementOpensIt)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    statistics->SetConnectionID(3);
    // 40,961 bytes: 32,773 + 8,188.
    const auto big = Prepared(klhelper::CMD_DATA_STREAM, 32768);
    const auto rest = Prepared(klhelper::CMD_DATA_STREAM, 8183);
    flow->OnSent(big);
    flow->OnSent(rest);
    flow->TriggerSending();
    EXPECT_EQ(readyCalls, 0);
    // The oldest datagram, which the peer must be waiting for, goes again.
    ASSERT_EQ(connection->PriorityBuffers().size(), 1u);
    EXPECT_EQ(connection->PriorityBuffers()[0], big);
    flow->Acknowledge(std::nullopt);
    EXPECT_EQ(readyCalls, 0);
    flow->Acknowledge(1u);
    EXPECT_EQ(readyCalls, 1);
    flow->TriggerSending();
    EXPECT_EQ(readyCalls, 2);
    statistics->Dump();
    EXPECT_TRUE(log.WaitForLine("UdpConnection[3]: UDP statistics: prp=1 scf=1 "));
    flow->Stop();
    flow->TriggerSending();
    EXPECT_EQ(readyCalls, 2);
}

TEST_F(PacketFlowControlTest, AnAcknowledgementFindingTheWindowFullResendsTheAwaitedDatagram)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    statistics->SetConnectionID(5);
    // 1 is acknowledged; 2 to 4 hold 40,961 + 15 bytes: the window is full.
    std::vector<UdpCmdBufferPtr> sent{
        Prepared(klhelper::CMD_DATA_STREAM), Prepared(klhelper::CMD_DATA_STREAM, 32768),
        Prepared(klhelper::CMD_DATA_STREAM, 8183), Prepared(klhelper::CMD_DATA_STREAM)};
    for (const auto& buffer : sent)
    {
        flow->OnSent(buffer);
    }
    flow->AcknowledgementReceived(1u);
    ASSERT_EQ(connection->PriorityBuffers().size(), 1u);
    EXPECT_EQ(connection->PriorityBuffers()[0], sent[1]);
    EXPECT_TRUE(sent[1]->IsResent());
    EXPECT_EQ(flow->GetSendCache().GetEntryCount(), 3u);

    // The peer's next acknowledgements right after ask for nothing new.
    flow->AcknowledgementReceived(1u);
    EXPECT_EQ(connection->PriorityBuffers().size(), 1u);
    klasiolib::TransportClock::AdvanceForTests(
        std::chrono::milliseconds(klasiolib::PacketFlowControl::kStalledResendSpacingMs));
    flow->AcknowledgementReceived(1u);
    EXPECT_EQ(connection->PriorityBuffers().size(), 2u);

    // Once the window has room, acknowledgements resend nothing.
    flow->AcknowledgementReceived(2u);
    EXPECT_EQ(readyCalls, 1);
    klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(100));
    flow->AcknowledgementReceived(2u);
    EXPECT_EQ(connection->PriorityBuffers().size(), 2u);
    statistics->Dump();
    EXPECT_TRUE(log.WaitForLine("UdpConnection[5]: UDP statistics: prp=2 "));
}

TEST_F(PacketFlowControlTest, ResendRangeSendsTheCachedEntriesAndCountsTheMissingOnes)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    statistics->SetConnectionID(4);
    std::vector<UdpCmdBufferPtr> sent;
    for (int i = 0; i < 4; ++i)
    {
        sent.push_back(Prepared(klhelper::CMD_DATA_STREAM));
        flow->OnSent(sent.back());
    }
    flow->Acknowledge(1u);
    EXPECT_EQ(flow->ResendRange(5, 2), 3u);
    EXPECT_TRUE(connection->PriorityBuffers().empty());

    // A peer-chosen range of 2^31 - 1 numbers costs only the cached entries.
    EXPECT_EQ(flow->ResendRange(1, 0x7FFFFFFFu), 1u);
    const auto resent = connection->PriorityBuffers();
    ASSERT_EQ(resent.size(), 3u);
    EXPECT_EQ(resent[0], sent[1]);
    EXPECT_EQ(resent[2], sent[3]);
    EXPECT_TRUE(resent[0]->IsResent());
    statistics->Dump();
    EXPECT_TRUE(log.WaitForLine("UdpConnection[4]: UDP statistics: nf=2147483644 prp=3 "));
}

TEST_F(PacketFlowControlTest, AResendRequestShorterThanTwelveBytesIsLoggedAndIgnored)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    flow->OnSent(Prepared(klhelper::CMD_DATA_STREAM));
    const std::uint8_t payload[11] = {12, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    flow->HandleResendPackets(klhelper::CCommand(klhelper::CMD_UDP_RESENDPACKETS, payload, 11));
    EXPECT_TRUE(connection->PriorityBuffers().empty());
    EXPECT_TRUE(log.WaitForLine("HandleResendPackets(): wrong size 11 bytes, expected 12 bytes"));
    flow->HandleResendPackets(klasiolib::BuildUdpResendPackets({1, 1}));
    EXPECT_EQ(connection->PriorityBuffers().size(), 1u);
}

// A flow control with the connection's strand, whose stall timer repeats
// the awaited datagram while the window stays full. Every call on the strand.
class StalledFlowControlTest : public PacketFlowControlTest
{
protected:
    StalledFlowControlTest()
    {
        timed->SetLossControl(loss);
        timed->ConnectReadyToSend([this] { ++readyCalls; });
    }
    ~StalledFlowControlTest() override
    {
        kltest::OnStrand(strand, [&] { timed->Stop(); });
        kltest::WaitForIOWorker();
    }

    // One datagram acknowledged `ms` after it was sent.
    void RoundTrip(std::uint64_t ms)
    {
        kltest::OnStrand(
            strand,
            [&]
            {
                const auto buffer = Timed();
                timed->OnSent(buffer);
                klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(ms));
                timed->Acknowledge(buffer->GetPacketNumber());
            });
    }

    std::uint64_t IntervalUs()
    {
        std::uint64_t value = 0;
        kltest::OnStrand(strand, [&] { value = timed->GetStalledResendIntervalUs(); });
        return value;
    }

    UdpCmdBufferPtr Timed(std::size_t payload = 10)
    {
        const std::string bytes(payload, 'd');
        UdpCmdBufferPtr buffer = factory->CreateFromCCommand(klhelper::CCommand(
            klhelper::CMD_DATA_STREAM, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        timed->PrepareOutgoing(buffer);
        return buffer;
    }

    klhelper::IOStrand strand;
    std::shared_ptr<klasiolib::PacketFlowControl> timed =
        std::make_shared<klasiolib::PacketFlowControl>(connection, statistics, strand);
};

TEST_F(StalledFlowControlTest, TheTimersIntervalFollowsTheMeasuredAcknowledgementTime)
{
    // Before anything was measured: the spacing of the acknowledgement path.
    EXPECT_EQ(IntervalUs(), klasiolib::PacketFlowControl::kStalledResendSpacingMs * 1000);
    // Smoothed time plus four times its variation (4 + 4 × 2 ms, then
    // 4 + 4 × 1.5 ms), within a millisecond of real time spent here.
    RoundTrip(4);
    EXPECT_GE(IntervalUs(), 12000u);
    EXPECT_LT(IntervalUs(), 15000u);
    RoundTrip(4);
    EXPECT_GE(IntervalUs(), 10000u);
    EXPECT_LT(IntervalUs(), 12000u);
    // A resent datagram is not timed: its acknowledgement may answer either
    // copy.
    kltest::OnStrand(strand,
                     [&]
                     {
                         const auto buffer = Timed();
                         timed->OnSent(buffer);
                         const std::uint32_t number = *buffer->GetPacketNumber();
                         timed->ResendRange(number, number);
                         klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(1));
                         timed->Acknowledge(number);
                     });
    EXPECT_LT(IntervalUs(), 12000u);
    // Never longer than the acknowledgement path's spacing.
    RoundTrip(200);
    EXPECT_EQ(IntervalUs(), klasiolib::PacketFlowControl::kStalledResendSpacingMs * 1000);
}

TEST_F(StalledFlowControlTest, WhileTheWindowStaysFullTheTimerResendsTheAwaitedDatagram)
{
    RoundTrip(4);
    RoundTrip(4);  // the interval is now 10 to 12 ms
    std::vector<UdpCmdBufferPtr> sent;
    kltest::OnStrand(strand,
                     [&]
                     {
                         // 40,961 bytes: 32,773 + 8,188.
                         sent.push_back(Timed(32768));
                         sent.push_back(Timed(8183));
                         for (const auto& buffer : sent)
                         {
                             timed->OnSent(buffer);
                         }
                         timed->TriggerSending();
                     });
    ASSERT_EQ(connection->PriorityBuffers().size(), 1u);
    // Nothing arrives while the window is full: the timer sends the awaited
    // datagram again after its interval, well before the acknowledgement
    // path's 30 ms, and again while the window stays full, each time after
    // twice the time before, up to 30 ms.
    const int waitsMs[] = {12, 24, 30, 30};
    for (std::size_t resent = 2; resent <= 5; ++resent)
    {
        SCOPED_TRACE(resent);
        klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(waitsMs[resent - 2]));
        ASSERT_TRUE(kltest::WaitForTransport(
            [&] { return connection->PriorityBuffers().size() >= resent; }));
        EXPECT_EQ(connection->PriorityBuffers().back(), sent[0]);
    }
    // Once the window has room again the timer stops; new datagrams go.
    kltest::OnStrand(strand, [&] { timed->Acknowledge(sent[0]->GetPacketNumber()); });
    EXPECT_EQ(readyCalls, 1);
    const std::size_t resends = connection->PriorityBuffers().size();
    klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(100));
    kltest::OnStrand(strand, [&] { timed->TriggerSending(); });
    EXPECT_EQ(readyCalls, 2);
    EXPECT_EQ(connection->PriorityBuffers().size(), resends);
}

TEST(PacketFlowControlLegacyTest, IsAlwaysReadyAndCachesNothing)
{
    auto flow = std::make_shared<klasiolib::PacketFlowControlLegacy>();
    int ready = 0;
    flow->ConnectReadyToSend([&] { ++ready; });
    flow->TriggerSending();
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(flow->GetLastPacketNumberSent());
    EXPECT_EQ(flow->CopySendCache()->GetEntryCount(), 0u);
}

}  // namespace
