#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/audio/capture/SenderStatusSwitcher.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klmultimedia::SenderStatusSwitcher;

// How far a number may lie from the close and still belong to its stream.
constexpr std::uint32_t kRestartDistance = 1000;

struct SwitcherUnderTest
{
    SwitcherUnderTest()
    {
        switcher.SetLogPrefix(L"VoIP: ");
        switcher.Connect([this](bool open) { signals.push_back(open); });
    }
    SenderStatusSwitcher switcher{kRestartDistance};
    std::vector<bool> signals;
};

TEST(SenderStatusSwitcherTest, StragglersOfAClosedTalkSpurtAreDiscarded)
{
    const kltest::LogFileCapture log(klhelper::LogLevelWarning);
    SwitcherUnderTest s;
    for (int sequence = 1; sequence <= 7; ++sequence)
    {
        s.switcher.OnPacket(sequence);
    }
    EXPECT_EQ(s.signals, (std::vector<bool>{true}));  // opens once
    s.switcher.Close(10);
    for (const int sequence : {8, 9, 10})
    {
        s.switcher.OnPacket(sequence);
    }
    EXPECT_EQ(s.signals, (std::vector<bool>{true, false}));
    EXPECT_FALSE(log.Contains("Discard"));
    s.switcher.OnPacket(11);
    EXPECT_EQ(s.signals, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(log.CountContaining("VoIP: SenderStatusSwitcher: Discard 3 packets in state closed "
                                  "with last packetID before close = 10. Expected 3 packets."),
              1u);
}

TEST(SenderStatusSwitcherTest, ResetAndCloseSignalOnlyChanges)
{
    SwitcherUnderTest s;
    s.switcher.Close(3);  // closed already: nothing
    EXPECT_TRUE(s.signals.empty());
    s.switcher.OnPacket(2);  // at or below the close: discarded
    EXPECT_TRUE(s.signals.empty());
    s.switcher.OnPacket(4);
    s.switcher.Reset();
    s.switcher.Reset();
    EXPECT_EQ(s.signals, (std::vector<bool>{true, false}));
    s.switcher.OnPacket(1);  // the reset forgot the close stamp
    EXPECT_EQ(s.signals, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(s.switcher.IsOpen());
}

// Numbers in serial-number order: a close just before the 32-bit wrap still
// holds back its stragglers and opens at the number after it; a number far
// from the close is a sender that began anew and opens at once.
TEST(SenderStatusSwitcherTest, NumbersWrapAndASenderMayBeginAnew)
{
    struct Case
    {
        const char* name;
        std::int32_t close;
        std::vector<std::int32_t> discarded;
        std::int32_t opening;
    };
    const Case cases[] = {
        {"after the 32-bit wrap", 2147483647, {2147483646, 2147483647}, -2147483647 - 1},
        {"the 16-bit counter wrapped", 65535, {65534, 65535}, 0},
        {"a sender restarted at a low number", 50000, {49000, 50000}, 1},
        {"a jump far ahead", 10, {9}, 10 + 1001},
        {"negative numbers", -5, {-6, -5}, -4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SwitcherUnderTest s;
        s.switcher.OnPacket(c.close - 1);
        s.switcher.Close(c.close);
        for (const std::int32_t sequence : c.discarded)
        {
            s.switcher.OnPacket(sequence);
        }
        EXPECT_EQ(s.signals, (std::vector<bool>{true, false}));
        s.switcher.OnPacket(c.opening);
        EXPECT_EQ(s.signals, (std::vector<bool>{true, false, true}));
    }
}

}  // namespace
