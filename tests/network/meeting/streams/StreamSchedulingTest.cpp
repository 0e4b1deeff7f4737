// Stream send scheduling: priorities and fairness by time, per-type rate
// limits with their wait timer, the router's congestion signal, and a send
// loop that ends when a request yields neither a packet nor a wait.
#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/streams/StreamRateLimits.h"
#include "tests/network/meeting/StreamWorld.h"
#include "tests/support/LogFileCapture.h"

namespace klnetwork
{
namespace streamschedulingtest
{

using kltest::ProductCommand;
using kltest::StreamEnd;

const klhelper::ParticipantIdentifier kSelf(1, 11);

std::vector<std::uint32_t> StreamsOf(
    const std::vector<kltest::ScriptedStreamManager::SentPacket>& sent)
{
    std::vector<std::uint32_t> streams;
    for (const auto& packet : sent)
    {
        streams.push_back(klhelper::ReadLE32(packet.packet.GetData() + 8));
    }
    return streams;
}

klhelper::CCommand CongestionSignal(std::uint8_t type, std::uint8_t value)
{
    klhelper::BCommand command(type, congestioncommand::kClass, nullptr);
    command.AddParam(congestioncommand::kParamState, &value, 1);
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    return klhelper::CCommand(klhelper::CMD_CONGESTION_CONTROL, bytes.Data(), bytes.Length());
}

struct Sender
{
    kltest::SessionEnvironmentDouble environment;
    StreamEnd end{kSelf};
    kltest::ScriptedStreamManager& Manager() { return *end.manager; }
};

TEST(StreamSchedulingTest, APriorityIsWorthTwoMillisecondsAStep)
{
    struct Case
    {
        const char* name;
        std::int64_t lowLastSendEarlierMicros;
        std::uint32_t first;
    };
    // 192 against 64: 256 ms of advantage.
    const Case cases[] = {{"equal times", 0, 10},
                          {"low priority 255 ms earlier", 255000, 10},
                          {"low priority 300 ms earlier", 300000, 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sender sender;
        sender.end.Register(kSelf, 10, 3, 1, 1, 0, 0, 192);
        sender.end.Register(kSelf, 20, 4, 1, 2, 0, 0, 64);
        sender.Manager().RunStrand();
        sender.Manager().micros -= c.lowLastSendEarlierMicros;
        sender.end.SendOnStream(20, ProductCommand(1, 10));
        sender.Manager().micros += c.lowLastSendEarlierMicros;
        sender.end.SendOnStream(10, ProductCommand(2, 10));
        sender.Manager().RunStrand();
        const auto streams = StreamsOf(sender.Manager().DataPackets());
        ASSERT_EQ(streams.size(), 2U);
        EXPECT_EQ(streams[0], c.first);
    }
}

TEST(StreamSchedulingTest, TheScreenLimitHoldsScreenBack200MsAndNothingElse)
{
    Sender sender;
    auto& manager = sender.Manager();
    manager.SetLimitedStreams(L"4:10000", true, false);
    manager.maxPacketSize = 1000 + 24;        // packets of 1,000 payload bytes
    sender.end.Register(kSelf, 30, 2, 1, 1);  // Screen
    sender.end.Register(kSelf, 40, 5, 1, 2);  // Chat
    manager.RunStrand();
    sender.end.SendOnStream(30, ProductCommand(1, 2600));
    manager.RunStrand();
    // Two packets in the same millisecond: the second holds Screen back.
    EXPECT_EQ(StreamsOf(manager.DataPackets()), (std::vector<std::uint32_t>{30, 30}));
    ASSERT_TRUE(manager.IsTimerArmed());
    EXPECT_EQ(manager.GetArmedWait(), 200U);
    ASSERT_EQ(sender.environment.LiveTimers().size(), 1U);
    const std::size_t timer = sender.environment.LiveTimers()[0];
    EXPECT_EQ(sender.environment.TimerDelay(timer), std::chrono::milliseconds(200));

    // Chat is not held: it goes once the timer woke the loop, beside Screen.
    sender.end.SendOnStream(40, ProductCommand(2, 100));
    manager.RunStrand();
    EXPECT_EQ(manager.DataPackets().size(), 2U);
    sender.environment.now += 200;
    sender.environment.FireTimer(timer);
    manager.RunStrand();
    const auto streams = StreamsOf(manager.DataPackets());
    ASSERT_EQ(streams.size(), 4U);
    EXPECT_EQ(std::count(streams.begin(), streams.end(), 40U), 1);
    EXPECT_EQ(std::count(streams.begin(), streams.end(), 30U), 3);
}

TEST(StreamSchedulingTest, ChatGoesWhileScreenWaits)
{
    Sender sender;
    auto& manager = sender.Manager();
    manager.SetLimitedStreams(L"4:10000", true, false);
    manager.maxPacketSize = 1000 + 24;
    sender.end.Register(kSelf, 30, 2, 1, 1);
    sender.end.Register(kSelf, 40, 5, 1, 2);
    sender.end.SendOnStream(30, ProductCommand(1, 3600));
    sender.end.SendOnStream(40, ProductCommand(2, 100));
    manager.RunStrand();
    // Screen, Screen (now held), then Chat with the Screen wait: the loop
    // pauses on the timer.
    const auto streams = StreamsOf(manager.DataPackets());
    EXPECT_EQ(std::count(streams.begin(), streams.end(), 40U), 1);
    EXPECT_EQ(std::count(streams.begin(), streams.end(), 30U), 2);
    EXPECT_TRUE(manager.IsTimerArmed());
}

TEST(StreamSchedulingTest, LimitsApplyOnlyOnTheDefaultCarrier)
{
    Sender sender;
    auto& manager = sender.Manager();
    manager.limitsApply = false;
    manager.SetLimitedStreams(L"4:10000", true, false);
    manager.maxPacketSize = 1000 + 24;
    sender.end.Register(kSelf, 30, 2, 1, 1);
    sender.end.SendOnStream(30, ProductCommand(1, 2600));
    manager.RunStrand();
    EXPECT_EQ(manager.DataPackets().size(), 3U);
    EXPECT_FALSE(manager.IsTimerArmed());
}

TEST(StreamSchedulingTest, CongestionHoldsBackTheYieldingStreamsUntilReleased)
{
    Sender sender;
    auto& manager = sender.Manager();
    sender.end.Register(kSelf, 50, 4, 1, 1, 0, 1);  // yields under congestion
    sender.end.Register(kSelf, 60, 3, 1, 2);
    manager.RunStrand();
    sender.end.SendOnStream(50, ProductCommand(1, 10));
    manager.RunStrand();
    // The first packet of a yielding stream announces the congestion state
    // (the announcement leaves while the packet is being built).
    ASSERT_EQ(manager.packets.size(), 2U);
    EXPECT_EQ(manager.packets[1].packet.GetCommandType(), klhelper::CMD_DATA_STREAM);
    const klhelper::CCommand& status = manager.packets[0].packet;
    ASSERT_EQ(status.GetCommandType(), klhelper::CMD_CONGESTION_CONTROL);
    klhelper::BCommand record;
    ASSERT_EQ(record.Parse(status.GetData(), static_cast<std::int32_t>(status.GetLength())),
              static_cast<std::int32_t>(status.GetLength()));
    EXPECT_EQ(record.GetCommandType(), congestioncommand::kTypeStatus);
    EXPECT_EQ(record.GetParamUChar(klhelper::BCommand::kParamCommandClass).second,
              congestioncommand::kClass);
    EXPECT_EQ(record.GetParamUChar(congestioncommand::kParamState).second, 1);

    manager.ReceivedCmdCongestionControl(CongestionSignal(congestioncommand::kTypeSignal, 1));
    EXPECT_TRUE(manager.IsCongested());
    sender.end.SendOnStream(50, ProductCommand(2, 10));
    sender.end.SendOnStream(60, ProductCommand(3, 10));
    manager.RunStrand();  // ends: the yielding stream gives neither packet nor wait
    EXPECT_EQ(StreamsOf(manager.DataPackets()), (std::vector<std::uint32_t>{50, 60}));
    EXPECT_EQ(manager.GetPendingStreamCount(), 1U);
    EXPECT_FALSE(manager.IsTimerArmed());

    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    manager.ReceivedCmdCongestionControl(CongestionSignal(5, 1));
    EXPECT_EQ(log.CountContaining("ReceivedCmdCongestionControl(): unexpected CommandType=5"), 1U);
    const std::uint8_t junk[] = {1, 2, 3};
    manager.ReceivedCmdCongestionControl(
        klhelper::CCommand(klhelper::CMD_CONGESTION_CONTROL, junk, sizeof(junk)));
    EXPECT_TRUE(manager.IsCongested());

    // Released: the loop starts again by itself.
    manager.ReceivedCmdCongestionControl(CongestionSignal(congestioncommand::kTypeSignal, 0));
    manager.RunStrand();
    EXPECT_EQ(StreamsOf(manager.DataPackets()), (std::vector<std::uint32_t>{50, 60, 50}));
}

TEST(StreamSchedulingTest, ACarrierWithoutPayloadRoomEndsTheLoop)
{
    struct Case
    {
        std::uint32_t maxPacketSize;
        bool logged;
    };
    const Case cases[] = {{12, true}, {24, false}, {25, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxPacketSize);
        Sender sender;
        auto& manager = sender.Manager();
        manager.maxPacketSize = c.maxPacketSize;
        sender.end.Register(kSelf, 70, 1, 1, 1);
        manager.RunStrand();
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        sender.end.SendOnStream(70, ProductCommand(1, 10));
        manager.RunStrand();  // returns instead of asking again and again
        EXPECT_EQ(log.CountContaining("SendData(): maxPacketSize <= sizeof(tDataStream)"),
                  c.logged ? 1U : 0U);
        EXPECT_EQ(manager.DataPackets().empty(), c.maxPacketSize <= 24);
        EXPECT_FALSE(manager.IsTimerArmed());
    }
}

TEST(StreamSchedulingTest, TheLimitsTextIsReadEntryByEntry)
{
    struct Case
    {
        const wchar_t* text;
        std::map<std::uint32_t, std::uint32_t> limits;
    };
    const Case cases[] = {
        {L"4:10000", {{4, 10000}}},
        {L":500", {{0, 500}}},
        {L"abc:500", {}},
        {L"4", {}},
        {L"4:0", {}},
        {L"4:x", {}},
        {L"4:100;4:200", {{4, 200}}},
        {L"4:100;;8:300;", {{4, 100}, {8, 300}}},
        {L"6:1000;junk;16:50", {{6, 1000}, {16, 50}}},
        {L"", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        StreamRateLimits limits;
        EXPECT_TRUE(limits.SetLimitedStreams(c.text, true));
        EXPECT_EQ(limits.GetLimits(), c.limits);
        EXPECT_EQ(limits.GetText(), c.text);
    }
    StreamRateLimits limits;
    limits.SetLimitedStreams(L"4:100", false);
    EXPECT_FALSE(limits.SetLimitedStreams(L"8:100", false));
    EXPECT_EQ(limits.GetText(), L"4:100");
    EXPECT_TRUE(limits.SetLimitedStreams(L"8:100", true));
    EXPECT_EQ(limits.GetText(), L"8:100");
}

TEST(StreamSchedulingTest, WindowsAboveFourMegabytesGiveTheRightWait)
{
    StreamRateLimits limits;
    limits.SetLimitedStreams(L"4:1000000", true);
    const std::uint32_t now = 0xFFFFFF00u;  // near the wrap of the tick count
    for (int i = 0; i < 100; ++i)
    {
        limits.AccountSend(2, 50000, now);
    }
    // 5,000,000 bytes at 1 MB/s: 5 s, which in 32 bits (x 1000) would wrap.
    EXPECT_EQ(limits.RemainingWait(2, now), 5000U);
    EXPECT_EQ(limits.RemainingWait(3, now), 0U);
    EXPECT_EQ(limits.RemainingWait(2, now + 4999), 1U);
    EXPECT_EQ(limits.RemainingWait(2, now + 5000), 0U);
}

}  // namespace streamschedulingtest
}  // namespace klnetwork
