#include "platform/audio/pulse/SinkLatencyShare.h"

#include <algorithm>

namespace klplatform
{
namespace
{

// The server's rounding, well under the least latency of a sink of its own
// (a pipe sink's buffer is some 0.67 ms above a 20 ms block's share).
constexpr std::uint64_t kSinkRoundingUsec = 100;

}  // namespace

std::uint64_t CountedSinkMicroseconds(std::uint64_t sinkUsec, std::uint64_t configuredUsec,
                                      std::uint64_t shareUsec)
{
    if (configuredUsec == 0)
    {
        return std::min(sinkUsec, shareUsec);
    }
    if (configuredUsec <= shareUsec + kSinkRoundingUsec)
    {
        return std::min(sinkUsec, configuredUsec);
    }
    return 0;
}

}  // namespace klplatform
