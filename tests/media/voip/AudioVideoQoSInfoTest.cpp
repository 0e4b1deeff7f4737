/*
 * Steps a manual clock through the life of one connection: no acknowledgement yet, time-out,
 * recovery, then ignored. The time-out is judged when a frame is sent, so each clock step needs an
 * OnFrameSent before the state is read.
 */
#include <memory>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/voip/AudioVideoQoSInfo.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ManualMeasurementClock.h"

namespace
{

TEST(AudioVideoQoSInfoTest, AcknowledgementTimeOut)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    auto clock = std::make_shared<kltest::ManualMeasurementClock>();
    clock->SetMilliseconds(50'000);
    klmultimedia::AudioVideoQoSInfo info(klhelper::ParticipantIdentifier(7, 9), clock);
    clock->AdvanceMilliseconds(20'000);
    info.OnFrameSent(1);  // no acknowledgement has flowed yet: no time-out
    EXPECT_TRUE(info.IsConnected());

    info.OnAcknowledged(5);
    clock->AdvanceMilliseconds(10'000);
    info.OnFrameSent(2);
    EXPECT_TRUE(info.IsConnected());  // 10000 ms is not more than 10 s
    clock->AdvanceMilliseconds(1);
    info.OnFrameSent(3);
    // A second late frame must not log the lost connection again; the count below stays 1.
    info.OnFrameSent(4);
    EXPECT_FALSE(info.IsConnected());
    EXPECT_EQ(log.CountContaining("QoS: Invalid connection to "), 1u);
    EXPECT_TRUE(log.Contains("due to timeout, last ack 10001 ms"));

    info.OnAcknowledged(5);  // not newer: ignored
    EXPECT_FALSE(info.IsConnected());
    // Only a number above the highest so far, 5, revives the connection.
    info.OnAcknowledged(6);
    EXPECT_TRUE(info.IsConnected());
    EXPECT_EQ(log.CountContaining(" is back"), 1u);
    EXPECT_EQ(info.GetHighestAcknowledged(), 6u);

    info.SetIgnored(true);
    EXPECT_FALSE(info.AcksFlowing());
    // 60 s is far beyond the limit, so only the ignored state keeps the connection up.
    clock->AdvanceMilliseconds(60'000);
    info.OnFrameSent(5);
    EXPECT_TRUE(info.IsConnected());  // ignored partners do not time out
    EXPECT_EQ(info.GetViewSize(), std::make_pair(640, 480));
}

}  // namespace
