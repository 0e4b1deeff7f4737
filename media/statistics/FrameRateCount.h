#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace klmultimedia
{

// Counts the frames of one video stream and when the first and the last of
// them passed, for the figures the stream logs when it ends: how many
// frames, over which span, at what rate. The rate is taken over the span
// the frames flowed (n frames, n − 1 gaps between the first and the last),
// not over the stream's whole life, so that a window left open after its
// last picture, or a camera switched on before anyone watches, does not
// dilute it.
//
// Threads: any; a mutex guards the counts.
class FrameRateCount
{
public:
    // One frame at `nowMicroseconds` (a monotonic clock; only differences
    // count). A time before the latest one counts as the latest.
    void Add(std::int64_t nowMicroseconds);

    std::uint64_t Frames() const;
    // From the first frame to the last; 0 with fewer than two.
    std::int64_t SpanMicroseconds() const;
    // Frames per second over that span; 0 while it is empty.
    double FramesPerSecond() const;

    // "<what> frames=<n> in <ms> ms, <what> frames/s=<rate to one decimal>".
    std::wstring Describe(const std::wstring& what) const;

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_frames = 0;
    std::int64_t m_first = 0;
    std::int64_t m_last = 0;
};

}  // namespace klmultimedia
