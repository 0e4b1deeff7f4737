#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/voip/jitter/JitterBufferB.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klmultimedia::JitterBufferB;
using klmultimedia::JitterBufferPacket;
using klmultimedia::JitterBufferPeek;
using klmultimedia::JitterBufferResult;
using klmultimedia::JitterBufferSettings;
using klmultimedia::ResultEmptyReasonEmptyBuffer;
using klmultimedia::ResultEmptyReasonInsertion;
using klmultimedia::ResultEmptyReasonMissingSourcePacket;
using klmultimedia::ResultEmptyReasonStatusRampingUp;
using klmultimedia::ResultEmptyReasonStatusShut;
using klmultimedia::ResultNextSourcePacketReasonMissingSourcePacket;
using klmultimedia::ResultSourcePacket;

// A payload that remembers the stamp it was sent with.
struct StampedPayload : klmultimedia::IJitterBufferPacketData
{
    explicit StampedPayload(std::int32_t s) : stamp(s) {}
    std::int32_t stamp;
};

JitterBufferPacket StampedPacket(std::int32_t stamp)
{
    JitterBufferPacket packet;
    packet.stamp = stamp;
    packet.data = std::make_shared<StampedPayload>(stamp);
    packet.info[15] = static_cast<std::uint8_t>(stamp);
    return packet;
}

// "1 2 3p 4L 5": the stamps of the entries, placeholders with "p", late
// frames with "L".
std::string EntriesText(JitterBufferB& buffer)
{
    std::string text;
    for (const auto& entry : buffer.GetEntries())
    {
        text += (text.empty() ? "" : " ") + std::to_string(entry.stamp);
        if (entry.kind == JitterBufferB::Placeholder)
        {
            text += "p";
        }
        else if (entry.kind == JitterBufferB::LateFrame)
        {
            text += "L";
        }
    }
    return text;
}

// One step of a script: "P5" puts stamp 5, "P10-20" stamps 10 to 20 ("P-3--1"
// stamps -3 to -1), "P2147483647+3" three stamps from 2147483647 on as the
// sender's 32-bit counter wraps, "Grampingup"
// gets and expects result 5, "Gnext:3" expects result 2 with stamp 3 (and the
// payload of the frame after it), "S7" the sender stopped after 7, "R" a
// reset, "=1 2 3p" checks the entries, "#1001@2" checks their count and the
// head's stamp.
// The results of a get by the names the scripts give them.
const std::map<std::string, JitterBufferResult> kResultNames = {
    {"frame", ResultSourcePacket},
    {"empty", ResultEmptyReasonEmptyBuffer},
    {"next", ResultNextSourcePacketReasonMissingSourcePacket},
    {"missing", ResultEmptyReasonMissingSourcePacket},
    {"insertion", ResultEmptyReasonInsertion},
    {"rampingup", ResultEmptyReasonStatusRampingUp},
    {"shut", ResultEmptyReasonStatusShut},
};

void RunJitterScript(JitterBufferB& buffer, const std::vector<std::string>& steps)
{
    std::int64_t time = 1'000'000;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step);
        const char op = step[0];
        const std::string rest = step.substr(1);
        if (op == 'P')
        {
            const auto plus = rest.find('+');
            const auto dash = rest.find('-', 1);
            const auto end = std::min(plus, dash);
            const std::int64_t first = std::stoll(rest.substr(0, end));
            const std::int64_t count = plus != std::string::npos ? std::stoll(rest.substr(plus + 1))
                                       : dash != std::string::npos
                                           ? std::stoll(rest.substr(dash + 1)) - first + 1
                                           : 1;
            for (std::int64_t i = 0; i < count; ++i)
            {
                buffer.Put(StampedPacket(static_cast<std::int32_t>(
                    static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(i))));
            }
        }
        else if (op == 'G')
        {
            JitterBufferPacket packet;
            time += 20'000;
            const auto result = buffer.Get(packet, time);
            const auto colon = rest.find(':');
            const auto expected = kResultNames.find(rest.substr(0, colon));
            ASSERT_NE(expected, kResultNames.end()) << "unknown result";
            EXPECT_EQ(result, expected->second);
            if (colon != std::string::npos)
            {
                const int stamp = std::stoi(rest.substr(colon + 1));
                EXPECT_EQ(packet.stamp, stamp);
                ASSERT_TRUE(packet.data);
                const int sent = static_cast<const StampedPayload&>(*packet.data).stamp;
                EXPECT_EQ(sent, result == ResultNextSourcePacketReasonMissingSourcePacket
                                    ? stamp + 1
                                    : stamp);
                EXPECT_EQ(packet.info[15], static_cast<std::uint8_t>(sent));
            }
            else
            {
                EXPECT_EQ(packet.stamp, 0);
                EXPECT_EQ(packet.marker, 1u);
                EXPECT_FALSE(packet.data);
            }
        }
        else if (op == 'S')
        {
            buffer.SenderStopped(std::stoi(rest));
        }
        else if (op == 'R')
        {
            buffer.Reset();
        }
        else if (op == '=')
        {
            EXPECT_EQ(EntriesText(buffer), rest);
        }
        else if (op == '#')
        {
            const auto at = rest.find('@');
            const auto entries = buffer.GetEntries();
            EXPECT_EQ(entries.size(), std::stoul(rest.substr(0, at)));
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entries.front().stamp, std::stoi(rest.substr(at + 1)));
        }
        else
        {
            FAIL() << "unknown step";
        }
    }
}

TEST(JitterBufferTest, SizesOfTheFrameLength)
{
    const JitterBufferSettings settings;
    JitterBufferB twenty(20.0, settings);
    EXPECT_EQ(twenty.GetMaxFrames(), 1000u);
    EXPECT_EQ(twenty.GetLargeExcessFrames(), 100);
    EXPECT_EQ(twenty.GetLatencyWindow(), 500);
    EXPECT_EQ(twenty.GetTargetSize(), 2u);  // the minimum target, 20 ms / 20 + 1
    JitterBufferB forty(40.0, settings);
    EXPECT_EQ(forty.GetTargetSize(), 1u);
    EXPECT_EQ(forty.GetLargeExcessFrames(), 0);
    EXPECT_EQ(twenty.GetState(), JitterBufferB::Shut);
}

// The target is 6 frames once a packet arrived (the estimator's 100-ms floor
// plus the half frame, rounded), so a steady stream ramps up for five gets,
// and before the first get a start keeps the newest 5 frames plus the new.
TEST(JitterBufferTest, Scripts)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"shut before any packet", {"Gshut", "Gshut", "S3", "Gshut"}},
        {"ramp-up, then the head frames",
         {"P1", "Grampingup", "P2", "Grampingup", "P3", "Grampingup", "P4", "Grampingup", "P5",
          "Grampingup", "P6", "Gframe:1", "P7", "Gframe:2", "=3 4 5 6 7"}},
        {"placeholders, a late frame, a repeat",
         {"P1", "Grampingup", "P2", "P5", "=1 2 3p 4p 5", "P4", "=1 2 3p 4L 5", "P4",
          "=1 2 3p 4L 5", "P1", "P0", "=1 2 3p 4L 5"}},
        {"draining delivers the rest: a late frame stands in",
         {"P1", "Grampingup", "P2", "P5", "P4", "S5", "Gframe:1", "Gframe:2", "Gnext:3", "=4L 5",
          "Gframe:4", "Gframe:5", "Gshut", "Gshut", "P5", "Gshut", "P6", "Grampingup"}},
        {"two missing in a row",
         {"P1", "Grampingup", "P2", "P5", "S5", "Gframe:1", "Gframe:2", "Gmissing", "Gnext:4",
          "Gframe:5", "Gshut"}},
        {"before the first get a start keeps the newest frames",
         {"P1-9", "=4 5 6 7 8 9", "P12", "=5 6 7 8 9 10p 11p 12"}},
        {"trimmed to the maximum", {"P1", "Grampingup", "P2-1001", "#1001@1", "P1002", "#1001@2"}},
        {"a jump within the maximum is filled", {"P1", "Grampingup", "P2", "P1002", "#1002@1"}},
        {"a jump beyond the maximum starts again",
         {"P1", "Grampingup", "P2", "P1003", "=1003", "P1004", "=1003 1004", "P1002",
          "=1003 1004"}},
        {"the 32-bit counter wraps in steps of one",
         {"P1", "Grampingup", "P2147483646+3", "P2147483647",
          "=2147483646 2147483647 -2147483648"}},
        {"a gap across the wrap is filled, and its late frame takes its place",
         {"P2147483646", "Grampingup", "P-2147483647",
          "=2147483646 2147483647p -2147483648p -2147483647", "P2147483647",
          "=2147483646 2147483647L -2147483648p -2147483647"}},
        {"negative stamps play",
         {"P-6", "Grampingup", "P-5", "Grampingup", "P-4", "Grampingup", "P-3", "Grampingup", "P-2",
          "Grampingup", "P-1", "Gframe:-6", "P0", "Gframe:-5", "=-4 -3 -2 -1 0"}},
        {"a 16-bit counter that wraps starts the buffer anew and plays on",
         {"P65530",     "Grampingup", "P65531",     "Grampingup", "P65532",     "Grampingup",
          "P65533",     "Grampingup", "P65534",     "Grampingup", "P65535",     "Gframe:65530",
          "P0",         "=0",         "Ginsertion", "P1",         "Ginsertion", "P2",
          "Ginsertion", "P3",         "Ginsertion", "P4",         "Ginsertion", "P5",
          "Gframe:0",   "P6",         "Gframe:1"}},
        {"a sender that restarts after a stop at the wrap opens a new talk spurt",
         {"P65534", "Grampingup", "P65535", "S65535", "Gframe:65534", "Gframe:65535", "Gshut", "P0",
          "=0", "Grampingup"}},
        {"a jump far back starts again",
         {"P5000", "Grampingup", "P5001", "P1", "=1", "P2", "=1 2"}},
        {"a reset drains and forgets the stop stamp",
         {"P1", "Grampingup", "P2", "R", "=", "Gshut", "Gshut", "P2", "=2", "Grampingup"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        JitterBufferB buffer(20.0, JitterBufferSettings());
        RunJitterScript(buffer, c.steps);
    }
}

TEST(JitterBufferTest, PeekReportsTheHead)
{
    JitterBufferB buffer(20.0, JitterBufferSettings());
    JitterBufferPacket packet;
    EXPECT_EQ(buffer.Peek(packet), JitterBufferPeek::Empty);
    RunJitterScript(buffer, {"P1", "Grampingup", "P3"});
    EXPECT_EQ(buffer.Peek(packet), JitterBufferPeek::Frame);
    EXPECT_EQ(packet.stamp, 1);
    RunJitterScript(buffer, {"S3", "Gframe:1"});
    EXPECT_EQ(buffer.Peek(packet), JitterBufferPeek::Placeholder);
    EXPECT_EQ(packet.stamp, 2);
}

// A stream whose frames come in twos for a while: the excess over the target
// is deleted one frame at a time, at most on every third get.
TEST(JitterBufferTest, SmallExcessDeletesOneFrameAtATime)
{
    JitterBufferB buffer(20.0, JitterBufferSettings());
    std::int32_t stamp = 1;
    std::int64_t time = 1'000'000;
    JitterBufferPacket packet;
    std::vector<std::uint32_t> sizes;
    for (int get = 0; get < 400; ++get)
    {
        buffer.Put(StampedPacket(stamp++));
        if (get >= 50 && get < 60)
        {
            buffer.Put(StampedPacket(stamp++));  // a burst: ten frames of excess
        }
        buffer.Get(packet, time += 20'000);
        sizes.push_back(buffer.GetSize());
    }
    int deletions = 0;
    int lastDeletion = -10;
    for (std::size_t i = 61; i < sizes.size(); ++i)
    {
        if (sizes[i] < sizes[i - 1])
        {
            ASSERT_EQ(sizes[i - 1] - sizes[i], 1u) << i;
            ASSERT_GE(static_cast<int>(i) - lastDeletion, 3) << i;
            lastDeletion = static_cast<int>(i);
            ++deletions;
        }
    }
    EXPECT_GE(deletions, 5);
    EXPECT_LE(buffer.GetSize(), buffer.GetTargetSize() + 1);
}

// The sender's microphone and the receiver's speakers on clocks of their own,
// one running a little faster than the other, for a minute: the speakers take
// one frame per tick of their clock, so the buffer meets frames coming faster
// or slower than it plays them. It deletes the surplus or plays gaps in place
// of the missing ones, so that a frame's delay from its sending until it
// plays stays bounded instead of growing by the drift (0.6 s a minute at
// 1 %) or the voice running dry.
TEST(JitterBufferTest, TheDelayStaysBoundedWhenTheSendersClockDrifts)
{
    constexpr std::int64_t kSpeakerTickUs = 20'000;
    constexpr std::int64_t kMinuteUs = 60'000'000;
    // Within the first ten seconds the buffer settles at its target.
    constexpr std::int64_t kSettledUs = 10'000'000;
    for (const double drift : {0.01, -0.01, 0.001, -0.001})
    {
        SCOPED_TRACE(drift);
        JitterBufferB buffer(20.0, JitterBufferSettings());
        const double sendPeriodUs = kSpeakerTickUs / (1.0 + drift);
        std::int32_t nextStamp = 1;
        std::int64_t settledLongest = 0;
        std::int64_t longest = 0;
        int played = 0;
        int ticks = 0;
        for (std::int64_t now = kSpeakerTickUs; now <= kMinuteUs; now += kSpeakerTickUs)
        {
            // The frames the sender sent up to this tick, each on its clock.
            while ((nextStamp - 1) * sendPeriodUs <= static_cast<double>(now))
            {
                buffer.Put(StampedPacket(nextStamp++));
            }
            JitterBufferPacket packet;
            ++ticks;
            if (buffer.Get(packet, now) != klmultimedia::ResultSourcePacket)
            {
                continue;
            }
            ++played;
            const auto delay = now - static_cast<std::int64_t>((packet.stamp - 1) * sendPeriodUs);
            if (now < kSettledUs)
            {
                continue;
            }
            if (now < 2 * kSettledUs)
            {
                settledLongest = std::max(settledLongest, delay);
            }
            longest = std::max(longest, delay);
        }
        // The delay a minute on is what it was once settled, within a frame or
        // two of steering.
        EXPECT_LE(longest, settledLongest + 2 * kSpeakerTickUs);
        // Its target (six frames at the estimator's floor), a frame over it
        // before a deletion, and the sender's phase within a tick.
        EXPECT_LE(longest, 9 * kSpeakerTickUs);
        // The voice plays on: at most the frames the slower clock lacks are gaps.
        EXPECT_GE(played, ticks * (1.0 - std::fabs(drift)) - 20);
    }
}

// Put on the network side, Get on the playout side, at once: the buffer's
// lock keeps its entries consecutive and every delivered frame in order.
TEST(JitterBufferTest, PutAndGetFromTwoThreads)
{
    JitterBufferB buffer(20.0, JitterBufferSettings());
    constexpr int kFrames = 3000;
    // The network stays at most a few packets ahead of the player, which
    // gets one a call, so that puts and gets take turns throughout, as they
    // do in a call. Ahead, it waits a moment: a sleep, not a yield, which on
    // a loaded machine hands the core to another process for its whole time
    // slice (at every packet, twenty times as long).
    constexpr int kNetworkLead = 8;
    std::atomic<int> played{0};
    std::thread network(
        [&buffer, &played]
        {
            for (std::int32_t stamp = 1; stamp <= kFrames; ++stamp)
            {
                while (stamp > played + kNetworkLead)
                {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
                buffer.Put(StampedPacket(stamp));
            }
        });
    std::int32_t last = 0;
    bool ordered = true;
    std::int64_t time = 1'000'000;
    const auto playOne = [&](int get)
    {
        JitterBufferPacket packet;
        if (buffer.Get(packet, time += 20'000) == klmultimedia::ResultSourcePacket)
        {
            ordered = ordered && packet.stamp > last;
            last = packet.stamp;
        }
        if (get % 100 == 0)
        {
            const auto entries = buffer.GetEntries();
            for (std::size_t i = 1; i < entries.size(); ++i)
            {
                ordered = ordered && entries[i].stamp == entries[i - 1].stamp + 1;
            }
        }
    };
    for (int get = 0; get < kFrames; ++get)
    {
        playOne(get);
        played = get + 1;
    }
    network.join();
    // Whatever the interleaving was, what is left plays now.
    for (int get = 0; get < 50; ++get)
    {
        playOne(get);
    }
    EXPECT_TRUE(ordered);
    EXPECT_GT(last, 0);
}

TEST(JitterBufferTest, StatisticsBlocks)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    JitterBufferB shut(20.0, JitterBufferSettings());
    shut.SetLogPrefix(L"[shut] ", L"s");
    RunJitterScript(shut, {"Gshut", "Gshut"});
    shut.WriteStatistics();
    EXPECT_TRUE(log.Contains("[shut] JitterBuffer statistics block ( JBS ): -------------------"));
    EXPECT_TRUE(log.Contains("JBS (s): JitterBuffer shut permanently!"));
    EXPECT_EQ(log.CountContaining("JBS (s): "), 1u);

    JitterBufferSettings extended;
    extended.jitterLoggingMode = 1;
    JitterBufferB running(20.0, extended);
    running.SetLogPrefix(L"[run] ", L"r");
    RunJitterScript(running, {"P1", "Grampingup", "P2", "Grampingup", "P3", "Grampingup", "P4",
                              "Grampingup", "P5", "Grampingup", "P6", "Gframe:1"});
    running.WriteStatistics();
    for (const char* line : {
             "JBS (r): Frame length: 20.000000 ms",
             "JBS (r): Jitter buffer box statistics (#gets=6): -------------------",
             "JBS (r):   Interface results: is-shut=0.00%, original=16.67%, is-empty=0.00%, "
             "missing-next-available = 0.00%, missing = 0.00%, inserted=0.00%, "
             "is-rampingup=83.33%",
             "JBS (r): Arrival sequence statistics: ---------------------",
             "JBS (r): Arrival frequency statistics (#ticks=6, #used-frames=6): -----------------",
             "JBS (r): Jitter estimator  (Latest stamp = 6)----------------------",
             "JBS (r): Suggested target size: 6",
             "JBS (r): Jitter buffer latencies: -----------------",
             "JBS (r):   In-phase latency: 6.000000",
             "JBS (r): Consumption period statistics (#samples=500): -----------------",
             "JBS (r):   Get period in ms:                          Histogram (#samples=6): "
             "#undefined=16.7%, avg=20.000000, #[20,21)=83.3%, ",
         })
    {
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
    }
}

}  // namespace
