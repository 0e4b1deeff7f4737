// The UDP heartbeat on the transport clock: a tick every 4 s sends, a path
// silent for 17,001 ms or more is lost at the next tick (once, for good),
// and Start and Stop behave once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "tests/transport/TransportTestEnvironment.h"
#include "transport/udp/carrier/Heartbeat.h"

namespace
{

using namespace std::chrono_literals;

class HeartbeatTest : public ::testing::Test
{
protected:
    HeartbeatTest()
    {
        heartbeat->SetFunctions([this] { ++sent; }, [this] { ++lost; });
    }
    ~HeartbeatTest() override
    {
        heartbeat->Stop();
        kltest::WaitForIOWorker();
    }

    void Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            kltest::AdvanceTransportClock(4000ms);
        }
    }

    kltest::TransportEnvironment environment;
    std::shared_ptr<klasiolib::Heartbeat> heartbeat = std::make_shared<klasiolib::Heartbeat>();
    std::atomic<int> sent{0};
    std::atomic<int> lost{0};
};

TEST_F(HeartbeatTest, ASilentPathIsLostAtTheFifthTickAfterFiveHeartbeats)
{
    heartbeat->Start();
    Tick(4);
    EXPECT_EQ(sent.load(), 4);
    EXPECT_EQ(lost.load(), 0);
    EXPECT_FALSE(heartbeat->IsLost());
    Tick();
    EXPECT_EQ(sent.load(), 5);
    EXPECT_EQ(lost.load(), 1);
    EXPECT_TRUE(heartbeat->IsLost());
    // Lost for good: no further tick, no second report.
    Tick(2);
    EXPECT_EQ(sent.load(), 5);
    EXPECT_EQ(lost.load(), 1);
}

TEST_F(HeartbeatTest, AReceivedHeartbeatKeepsThePathUntilSeventeenSecondsPassed)
{
    heartbeat->Start();
    kltest::AdvanceTransportClock(3500ms);
    heartbeat->Received();
    // Ticks at 4, 8, 12, 16 and 20 s: 16.5 s since the heartbeat at the last.
    kltest::AdvanceTransportClock(500ms);
    Tick(4);
    EXPECT_EQ(lost.load(), 0);
    // At 24 s, 20.5 s have passed.
    Tick();
    EXPECT_EQ(lost.load(), 1);
    EXPECT_EQ(sent.load(), 6);
}

TEST_F(HeartbeatTest, StartRunsOneTimerAndStopEndsItForGood)
{
    heartbeat->Start();
    heartbeat->Start();
    Tick();
    EXPECT_EQ(sent.load(), 1);
    heartbeat->Stop();
    Tick(6);
    EXPECT_EQ(sent.load(), 1);
    EXPECT_EQ(lost.load(), 0);

    auto stopped = std::make_shared<klasiolib::Heartbeat>();
    std::atomic<int> stoppedSent{0};
    stopped->SetFunctions([&] { ++stoppedSent; }, nullptr);
    stopped->Stop();
    stopped->Start();
    Tick(2);
    EXPECT_EQ(stoppedSent.load(), 0);
}

}  // namespace
