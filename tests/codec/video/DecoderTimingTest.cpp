#include "codec/video/DecoderTiming.h"

#include <gtest/gtest.h>

#include <chrono>

#include "codec/video/IVideoDecoder.h"
#include "platform/machine/MonotonicClock.h"

namespace klshared
{
namespace
{

TEST(DecoderTimingTest, ADecoderRecordsItsNameAndBirthAndNoSamples)
{
    const std::uint64_t before = klplatform::MonotonicMilliseconds();
    const auto wallBefore = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    const auto decoder = CreateVideoDecoder(19, 64, 64, false, 1);
    const std::uint64_t after = klplatform::MonotonicMilliseconds();
    ASSERT_NE(decoder, nullptr);

    const DecoderTiming& timing = decoder->GetTiming();
    EXPECT_EQ(timing.GetName(), "VP8");
    EXPECT_GE(timing.GetCreatedMilliseconds(), before);
    EXPECT_LE(timing.GetCreatedMilliseconds(), after);
    EXPECT_GE(timing.GetCreatedWallSeconds(), wallBefore);
    EXPECT_LE(timing.GetCreatedWallSeconds(), wallBefore + 5);
    EXPECT_LT(timing.GetCreatedWallMicroseconds(), 1000000);
    EXPECT_FALSE(timing.GetLastSampleMilliseconds().has_value());
    EXPECT_EQ(timing.GetSampleCount(), 0u);
}

}  // namespace
}  // namespace klshared
