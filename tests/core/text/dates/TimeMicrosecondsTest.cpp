#include "core/text/dates/TimeMicroseconds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

TEST(TimeMicrosecondsTest, CountsMicrosecondsOfTheWallClockBeyondThirtyTwoBits)
{
    const std::int64_t before = klhelper::GetTimeMicroseconds();
    const std::int64_t systemSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t after = klhelper::GetTimeMicroseconds();

    EXPECT_GT(before, std::int64_t{0xFFFFFFFF});
    EXPECT_NEAR(static_cast<double>(systemSeconds), static_cast<double>(before / 1000000), 2.0);
    EXPECT_GE(after - before, 20000);
    EXPECT_LT(after - before, 5000000);
}

}  // namespace
