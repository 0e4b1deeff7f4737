/*
 * Checks that SenderStatusSwitcher signals true when a packet opens it and false when it closes,
 * and only on a change. SwitcherUnderTest collects the signals in order. Close takes the last
 * packet number of the talk spurt; packets up to that number are discarded until a higher one
 * opens the switcher again or Reset clears the number.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/audio/SenderStatusSwitcher.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klmultimedia::SenderStatusSwitcher;

struct SwitcherUnderTest
{
    SwitcherUnderTest()
    {
        switcher.SetLogPrefix(L"VoIP: ");
        switcher.Connect([this](bool open) { signals.push_back(open); });
    }
    SenderStatusSwitcher switcher;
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
    // The report comes once, when packet 11 reopens the switcher, not with each discarded packet:
    // 8, 9 and 10 were discarded, and 10 - 7 = 3 were still outstanding at the close.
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

}  // namespace
