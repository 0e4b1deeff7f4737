#include "platform/audio/pulse/SinkLatencyShare.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

using klplatform::CountedSinkMicroseconds;

// The share of a 20 ms block's playback of three blocks: half a block.
constexpr std::uint64_t kShareUsec = 10000;

struct SinkCase
{
    const char* what;
    std::uint64_t sinkUsec;
    std::uint64_t configuredUsec;
    std::uint64_t counted;
};

TEST(SinkLatencyShareTest, OnlyTheSinksShareOfThePlaybackCounts)
{
    const SinkCase cases[] = {
        {"the share as asked", 7000, kShareUsec, 7000},
        {"the sink held more than configured", 12000, kShareUsec, kShareUsec},
        {"less than the share", 3000, 5000, 3000},
        // The server figures the configured latency in whole microseconds
        // from the attributes, a microsecond above the playback's figure for
        // some block sizes.
        {"the server's rounding", 9000, kShareUsec + 1, 9000},
        {"no configured latency reported", 8000, 0, 8000},
        {"none reported, more held than the share", 30000, 0, kShareUsec},
        // A pipe sink's own buffer of 4096 bytes of 48 kHz stereo floats.
        {"a fixed latency just above the share", 10600, 10667, 0},
        {"a headset's long latency", 340000, 340000, 0},
    };
    for (const SinkCase& sink : cases)
    {
        EXPECT_EQ(CountedSinkMicroseconds(sink.sinkUsec, sink.configuredUsec, kShareUsec),
                  sink.counted)
            << sink.what;
    }
}

}  // namespace
