#pragma once

#include <cstdint>

namespace klplatform
{

// How much of what a playback's sink holds plays before the next sample
// written as part of the playback's own fill, in microseconds. With its
// latency adjusted the server gives the sink a share of the playback's
// length (`shareUsec`), and what the sink then took counts as the playback's
// (`sinkUsec`, up to what the server configured). A sink with a latency of
// its own (a wireless headset, a network sink, a fixed one) keeps it
// whatever the playback does: none of it counts. The server figures the
// configured latency in whole microseconds from the playback's attributes and
// may come out a little above the share; one that reports none (0) has the
// sink counted up to the share.
std::uint64_t CountedSinkMicroseconds(std::uint64_t sinkUsec, std::uint64_t configuredUsec,
                                      std::uint64_t shareUsec);

}  // namespace klplatform
