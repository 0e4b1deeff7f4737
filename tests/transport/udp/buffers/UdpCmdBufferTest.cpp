// Datagram buffers of the UDP connection: the bytes each layout puts on the
// wire, what a truncated datagram leaves after its header, the pools and
// the unwrapping of protected commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"
#include "tests/support/transport/HandlerCounter.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/buffers/UdpCmdBufferFactory.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/buffers/UdpCmdBufferLegacy.h"
#include "transport/udp/buffers/UdpCmdBufferPlc.h"
#include "transport/udp/caches/CSpecificBehaviorProtected.h"

namespace
{

using klasiolib::IUdpCmdBuffer;
using klasiolib::UdpBufferSequence;
using kltest::Bytes;

klhelper::CCommand MakeCommand(std::uint16_t type, const std::string& payload)
{
    return klhelper::CCommand(type, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

Bytes Gather(const UdpBufferSequence& sequence)
{
    Bytes bytes;
    for (std::size_t i = 0; i < sequence.count; ++i)
    {
        bytes.insert(bytes.end(), sequence.parts[i].data,
                     sequence.parts[i].data + sequence.parts[i].size);
    }
    return bytes;
}

// Scatters a datagram over the receive parts as a socket does and commits
// what arrived (at most what the parts can take).
void Receive(IUdpCmdBuffer& buffer, const Bytes& datagram)
{
    const UdpBufferSequence parts = buffer.GetReceiveBuffers(klasiolib::kUdpReceivePayload);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < parts.count && offset < datagram.size(); ++i)
    {
        const std::size_t n = std::min(parts.parts[i].size, datagram.size() - offset);
        std::memcpy(parts.parts[i].data, datagram.data() + offset, n);
        offset += n;
    }
    buffer.CommitReceived(offset);
}

Bytes Held(const IUdpCmdBuffer& buffer)
{
    const auto& stream = buffer.GetStreamBuf();
    return Bytes(stream.Data(), stream.Data() + stream.Size());
}

std::shared_ptr<klasiolib::UdpStatisticsCollector> MakeStatistics()
{
    return std::make_shared<klasiolib::UdpStatisticsCollector>();
}

enum class Layout
{
    Legacy,
    Plc
};

std::shared_ptr<klasiolib::UdpCmdBufferFactory> MakeFactory(
    Layout layout, std::uint64_t limit = klasiolib::UdpCmdBufferFactory::kPoolByteLimit,
    std::shared_ptr<klasiolib::UdpStatisticsCollector> statistics = MakeStatistics())
{
    if (layout == Layout::Legacy)
    {
        return std::make_shared<klasiolib::UdpCmdBufferFactoryLegacy>(statistics, limit);
    }
    return std::make_shared<klasiolib::UdpCmdBufferFactoryPlc>(statistics, limit);
}

struct GoldenCase
{
    const char* name;
    Layout layout;
    std::uint16_t type;
    std::string payload;
    klasiolib::UdpPacketNumber packetNumber;
    klasiolib::UdpPacketNumber acknowledged;
    std::uint16_t localID;
    std::uint32_t counter;
    std::uint8_t addedFlags;
    const char* wire;
};

// Type 107 is sent unscrambled, and an empty payload has nothing to scramble,
// so these bytes follow from the layout alone.
const GoldenCase kGoldenCases[] = {
    {"legacy", Layout::Legacy, klhelper::CMD_DATA_STREAM, "abc", 7u, 9u, 0x1234, 5, 0x08,
     "3412 00   1724 6b 0300 616263"},
    {"plc numbered", Layout::Plc, klhelper::CMD_DATA_STREAM, "abc", 0x01020304u, 5u, 0xBEEF, 0,
     0x08, "04030201 05000000 efbe 0b   1724 6b 0300 616263"},
    {"plc unnumbered", Layout::Plc, klhelper::CMD_DATA_STREAM, "", std::nullopt, std::nullopt,
     0x0001, 0, 0x04, "00000000 00000000 0100 07   1724 6b 0000"},
    {"protected", Layout::Plc, klhelper::CMD_MEETING_CONTROL, "", 0x10u, 0xFFFFFFFFu, 0x0203, 1,
     0x08, "10000000 ffffffff 0302 0b   1724 70 0900 01000000   1724 39 0000"},
};

class UdpCmdBufferGoldenTest : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(UdpCmdBufferGoldenTest, SendBuffersCarryTheLayoutAndEveryTruncationIsRefusedOnReceipt)
{
    const GoldenCase& c = GetParam();
    const auto factory = MakeFactory(c.layout);
    auto buffer = factory->CreateFromCCommand(MakeCommand(c.type, c.payload));
    buffer->SetPacketNumber(c.packetNumber);
    buffer->SetAcknowledgedNumber(c.acknowledged);
    buffer->SetLocalID(c.localID);
    buffer->SetProtectionCounter(c.counter);
    buffer->AddFlags(c.addedFlags);

    const Bytes wire = Gather(buffer->GetSendBuffers());
    EXPECT_EQ(kltest::ToHex(wire), kltest::ToHex(kltest::FromHex(c.wire)));
    EXPECT_EQ(buffer->GetSize(), wire.size());

    // Every prefix of the datagram, received as a socket would: nothing is
    // held below the header, and the header's fields come back as sent.
    const std::size_t header = c.layout == Layout::Legacy
                                   ? klasiolib::UdpCmdBufferLegacy::kHeaderSize
                                   : klasiolib::UdpCmdBufferPlc::kHeaderSize;
    for (std::size_t length = 0; length <= wire.size(); ++length)
    {
        SCOPED_TRACE(length);
        auto received = factory->CreateForReceive();
        Receive(*received, Bytes(wire.begin(), wire.begin() + static_cast<long>(length)));
        const Bytes held = Held(*received);
        if (length < header)
        {
            EXPECT_TRUE(held.empty());
            continue;
        }
        EXPECT_EQ(held, Bytes(wire.begin() + static_cast<long>(header),
                              wire.begin() + static_cast<long>(length)));
        EXPECT_EQ(received->GetLocalID(), c.localID);
        const std::uint8_t protectedType = klhelper::CMD_UDP_PROTECTEDCCOMMAND;
        EXPECT_EQ(received->GetCCmdType(),
                  held.size() >= 5
                      ? (c.type == klhelper::CMD_MEETING_CONTROL ? protectedType : c.type)
                      : std::uint8_t{0});
        if (c.layout == Layout::Plc)
        {
            EXPECT_EQ(received->GetPacketNumber(), klasiolib::PacketNumberOnWire(c.packetNumber));
            EXPECT_EQ(received->GetAcknowledgedNumber(),
                      klasiolib::PacketNumberOnWire(c.acknowledged));
            EXPECT_EQ(received->GetFlags(), wire[10]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, UdpCmdBufferGoldenTest, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& golden)
                         {
                             std::string name = golden.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(UdpCmdBufferTest, ProtectedWrapperWrapsTheInnerFrameAsTheCommandWriterFramesIt)
{
    const auto factory = MakeFactory(Layout::Plc);
    const klhelper::CCommand cmd = MakeCommand(klhelper::CMD_MEETING_CONTROL, "meeting data");
    auto buffer = factory->CreateFromCCommand(cmd);
    std::vector<std::uint8_t> inner;
    ASSERT_TRUE(cmd.WriteTo(inner));

    const UdpBufferSequence parts = buffer->GetSendBuffers();
    ASSERT_EQ(parts.count, 4u);
    EXPECT_EQ(parts.parts[0].size, 11u);
    EXPECT_EQ(parts.parts[1].size, 5u);
    EXPECT_EQ(parts.parts[2].size, 4u);
    const Bytes wrapper(parts.parts[1].data, parts.parts[1].data + 5);
    EXPECT_EQ(wrapper, (Bytes{0x17, 0x24, 112, static_cast<std::uint8_t>(inner.size() + 4), 0}));
    EXPECT_EQ(Bytes(parts.parts[3].data, parts.parts[3].data + parts.parts[3].size), inner);
    EXPECT_EQ(buffer->GetSize(), inner.size() + 20);
    EXPECT_EQ(buffer->GetCCmdType(), klhelper::CMD_UDP_PROTECTEDCCOMMAND);
    EXPECT_TRUE(buffer->IsProtected());
}

TEST(UdpCmdBufferTest, ProtectedReceiveBuffersRefuseDatagramsShorterThanTheWrapper)
{
    // A protected buffer used for receiving: below 20 bytes nothing is held,
    // at 20 the held area is empty.
    for (std::size_t length : {0u, 11u, 19u, 20u, 23u})
    {
        SCOPED_TRACE(length);
        klasiolib::UdpCmdBufferPlcProtected buffer;
        Receive(buffer, Bytes(length, 0x17));
        EXPECT_EQ(Held(buffer).size(), length < 20 ? 0u : length - 20);
    }
}

TEST(UdpCmdBufferTest, ConsumeSentDropsOnlyPayloadBytesPastTheHeader)
{
    struct Case
    {
        Layout layout;
        std::size_t sent;
        std::size_t heldAfter;
    };
    // Payload "abcd" gives a 9-byte frame.
    const Case cases[] = {{Layout::Legacy, 2, 9},  {Layout::Legacy, 3, 9}, {Layout::Legacy, 5, 7},
                          {Layout::Legacy, 50, 0}, {Layout::Plc, 11, 9},   {Layout::Plc, 12, 8},
                          {Layout::Plc, 20, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sent);
        auto buffer = MakeFactory(c.layout)->CreateFromCCommand(
            MakeCommand(klhelper::CMD_DATA_STREAM, "abcd"));
        buffer->ConsumeSent(c.sent);
        EXPECT_EQ(Held(*buffer).size(), c.heldAfter);
    }
}

TEST(UdpCmdBufferTest, CapacityClassFollowsTheFrameSize)
{
    const auto factory = MakeFactory(Layout::Plc);
    EXPECT_EQ(factory->CreateFromCCommand(MakeCommand(1, std::string(1003, 'x')))->GetCapacity(),
              1008u);
    EXPECT_EQ(factory->CreateFromCCommand(MakeCommand(1, std::string(1004, 'x')))->GetCapacity(),
              32773u);
    EXPECT_EQ(factory->CreateForReceive()->GetCapacity(), 32773u);
    EXPECT_EQ(klasiolib::ChooseUdpBufferCapacity(0), 1008u);
}

TEST(UdpCmdBufferTest, LayoutsAnswerNumbersFlagsAndCachingAsTheirHeaderAllows)
{
    klasiolib::UdpCmdBufferLegacy legacy(MakeCommand(klhelper::CMD_DATA_STREAM, "x"));
    legacy.SetPacketNumber(4u);
    legacy.AddFlags(klasiolib::kUdpFlagSequenced);
    EXPECT_FALSE(legacy.GetPacketNumber().has_value());
    EXPECT_FALSE(legacy.GetAcknowledgedNumber().has_value());
    EXPECT_EQ(legacy.GetFlags(), 0);
    EXPECT_FALSE(legacy.NeedsSendCache());
    EXPECT_EQ(legacy.GetBufferKind(), klasiolib::UdpBufferKindLegacy);

    klasiolib::UdpCmdBufferPlc plc(MakeCommand(klhelper::CMD_DATA_STREAM, "x"));
    EXPECT_EQ(plc.GetFlags(), 0x03);  // the default piece flags
    EXPECT_TRUE(plc.TestFlag1());
    EXPECT_TRUE(plc.TestFlag2());
    EXPECT_FALSE(plc.NeedsSendCache());
    plc.AddFlags(klasiolib::kUdpFlagSequenced);
    EXPECT_TRUE(plc.IsSequenced());
    EXPECT_TRUE(plc.NeedsSendCache());
    plc.SetResent(true);
    EXPECT_FALSE(plc.NeedsSendCache());
    plc.SetResent(false);
    plc.AddFlags(klasiolib::kUdpFlagUnnumbered);
    EXPECT_TRUE(plc.IsUnnumbered());
    EXPECT_FALSE(plc.NeedsSendCache());
    EXPECT_FALSE(plc.IsProtected());

    klasiolib::UdpCmdBufferPlc meetingInPlc(MakeCommand(klhelper::CMD_MEETING_CONTROL, ""));
    EXPECT_TRUE(meetingInPlc.IsProtected());

    klasiolib::UdpCmdBufferPlc empty;
    EXPECT_EQ(empty.GetCCmdType(), 0);
}

TEST(UdpCmdBufferTest, PeekReadsThePreparedAreaAndLogsWhenItIsTooShort)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    klasiolib::UdpCmdBufferPlc buffer;
    EXPECT_EQ(buffer.PeekCCmdType(), 0);
    EXPECT_EQ(buffer.PeekCCmdBuffer(1), nullptr);
    EXPECT_TRUE(log.WaitForLine("UdpCmdBuffer::PeekCCmdType(): output sequence too short"));
    EXPECT_TRUE(log.WaitForLine("UdpCmdBuffer::PeekCCmdBuffer(): output sequence too short"));

    buffer.GetReceiveBuffers(4);
    EXPECT_EQ(buffer.PeekCCmdType(), 0);

    const UdpBufferSequence parts = buffer.GetReceiveBuffers(klasiolib::kUdpReceivePayload);
    const Bytes frame{0x17, 0x24, klhelper::CMD_UDP_ACKPACKETS, 0, 0};
    std::memcpy(parts.parts[1].data, frame.data(), frame.size());
    EXPECT_EQ(buffer.PeekCCmdType(), klhelper::CMD_UDP_ACKPACKETS);
    ASSERT_NE(buffer.PeekCCmdBuffer(5), nullptr);
    EXPECT_EQ(buffer.PeekCCmdBuffer(5)[0], 0x17);
    EXPECT_EQ(buffer.GetCCmdType(), 0);  // nothing committed yet
}

TEST(UdpCmdBufferPoolTest, ReturnedBuffersAreReusedLastInFirstOutAndComeBackCleared)
{
    const auto factory = MakeFactory(Layout::Plc);
    const void* first = nullptr;
    const void* second = nullptr;
    {
        auto a = factory->CreateFromCCommand(MakeCommand(klhelper::CMD_MEETING_CONTROL, "one"));
        auto b = factory->CreateFromCCommand(MakeCommand(klhelper::CMD_MEETING_CONTROL, "two"));
        first = &a->GetStreamBuf();
        second = &b->GetStreamBuf();
        a->SetHandlers([](const boost::system::error_code&) {},
                       [](const boost::system::error_code&) {});
        a->SetResent(true);
        a->SetPacketNumber(77u);
        a->SetProtectionCounter(9);
        a->AddFlags(0xF0);
        b.reset();  // b first, then a: a lies on top
    }
    EXPECT_EQ(factory->PooledCount(klasiolib::UdpBufferKindPlcProtected), 2u);

    klhelper::CCommand next = MakeCommand(klhelper::CMD_MEETING_CONTROL, "three!");
    next.SetPieceFlags(klhelper::CCommand::kPieceFirst);
    auto reused = factory->CreateFromCCommand(next);
    EXPECT_EQ(&reused->GetStreamBuf(), first);
    EXPECT_NE(&reused->GetStreamBuf(), second);
    EXPECT_FALSE(reused->GetCompletionHandler());
    EXPECT_FALSE(reused->GetAckHandler());
    EXPECT_FALSE(reused->IsResent());
    EXPECT_EQ(reused->GetPacketNumber(), 0u);
    EXPECT_EQ(reused->GetFlags(), klhelper::CCommand::kPieceFirst);
    std::vector<std::uint8_t> inner;
    ASSERT_TRUE(next.WriteTo(inner));
    const Bytes wire = Gather(reused->GetSendBuffers());
    EXPECT_EQ(Bytes(wire.begin() + 11, wire.begin() + 20),
              (Bytes{0x17, 0x24, 112, static_cast<std::uint8_t>(inner.size() + 4), 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(wire.begin() + 20, wire.end()), inner);

    // Another kind and size class does not take it.
    auto large = factory->CreateFromCCommand(
        MakeCommand(klhelper::CMD_MEETING_CONTROL, std::string(2000, 'x')));
    EXPECT_NE(&large->GetStreamBuf(), second);
}

TEST(UdpCmdBufferPoolTest, ABufferReturnedToAFullPoolIsFreedAndCountedAsNotReturned)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    auto statistics = MakeStatistics();
    statistics->SetConnectionID(41);
    // Room for one small buffer: the pool holds 1008 bytes after it, which
    // is over a limit of 1007.
    const auto factory = MakeFactory(Layout::Legacy, 1007, statistics);
    {
        auto a = factory->CreateFromCCommand(MakeCommand(1, "a"));
        auto b = factory->CreateFromCCommand(MakeCommand(1, "b"));
    }
    EXPECT_EQ(factory->PooledCount(klasiolib::UdpBufferKindLegacy), 1u);
    statistics->Dump();
    EXPECT_TRUE(log.WaitForLine("UdpConnection[41]: UDP statistics: bnr=1"));
}

TEST(UdpCmdBufferPoolTest, AFactoryNotOwnedBySharedPointerHandsOutNothing)
{
    klasiolib::UdpCmdBufferFactoryPlc factory(MakeStatistics());
    EXPECT_THROW(factory.CreateFromCCommand(MakeCommand(1, "a")), std::bad_weak_ptr);
    EXPECT_THROW(factory.CreateForReceive(), std::bad_weak_ptr);
}

TEST(UdpCmdBufferPoolTest, LegacyFactoryMakesLegacyBuffersEvenForMeetingControl)
{
    const auto factory = MakeFactory(Layout::Legacy);
    auto buffer = factory->CreateFromCCommand(MakeCommand(klhelper::CMD_MEETING_CONTROL, "m"));
    EXPECT_EQ(buffer->GetBufferKind(), klasiolib::UdpBufferKindLegacy);
    EXPECT_FALSE(buffer->IsProtected());
    EXPECT_EQ(factory->CreateForReceive()->GetBufferKind(), klasiolib::UdpBufferKindLegacy);
    EXPECT_EQ(MakeFactory(Layout::Plc)->CreateForReceive()->GetBufferKind(),
              klasiolib::UdpBufferKindPlc);
}

TEST(CSpecificBehaviorProtectedTest, ReadsTheCounterAndStripsOnlyAWellFormedWrapper)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    klasiolib::CSpecificBehaviorProtected behaviour;
    EXPECT_EQ(behaviour.GetPriority(), 1);
    struct Case
    {
        const char* held;
        klasiolib::UdpPacketNumber order;
        const char* afterSideEffects;
    };
    const Case cases[] = {
        {"1724 70 0900 05000000 1724390000", 5u, "1724390000"},
        {"1724 70 0400 ffffffff", 0xFFFFFFFFu, ""},
        {"1825 70 0900 05000000 1724390000", 5u, "1825 70 0900 05000000 1724390000"},
        {"1724 70 0900 050000", std::nullopt, "1724 70 0900 050000"},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.held);
        klasiolib::UdpCmdBufferPlc buffer;
        Bytes datagram(11, 0);
        const Bytes held = kltest::FromHex(c.held);
        datagram.insert(datagram.end(), held.begin(), held.end());
        Receive(buffer, datagram);
        EXPECT_EQ(behaviour.GetOrderNumber(buffer), c.order);
        behaviour.ExecuteCCmdSideEffects(buffer);
        EXPECT_EQ(Held(buffer), kltest::FromHex(c.afterSideEffects));
    }
    EXPECT_TRUE(log.WaitForLine(
        "CSpecificBehaviorProtected::ExecuteCCmdSideEffects(): length is only 8 bytes"));
}

TEST(InvokeSendHandlersTest, PostsACopyOfEachSetHandlerAndNeverRunsOneInline)
{
    kltest::HandlerCounter counter;
    const auto completion = counter.Make("completion");
    const auto ack = counter.Make("ack");
    const auto error = make_error_code(boost::system::errc::timed_out);
    // Called on the one I/O worker: a posted handler cannot run before the
    // caller's own work has ended.
    std::atomic<int> ranInline{-1};
    klasiolib::PostWork(
        [&]
        {
            klasiolib::InvokeSendHandlers(completion, ack, error);
            klasiolib::InvokeSendHandlers(klasiolib::CompletionHandler(), error);
            ranInline = counter.Count("completion") + counter.Count("ack");
        });
    ASSERT_TRUE(counter.WaitForAll());
    EXPECT_EQ(ranInline, 0);
    EXPECT_TRUE(completion);  // the caller keeps its own
    EXPECT_EQ(counter.Error("completion"), error);
    EXPECT_EQ(counter.Error("ack"), error);
    counter.Verify();
}

}  // namespace
