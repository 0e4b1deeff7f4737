#include "platform/audio/pulse/CaptureBlockAlignment.h"

#include <algorithm>

#include "platform/audio/pulse/QuietSamples.h"

namespace klplatform
{

namespace
{

// Half a second of 20-ms blocks: long enough to see a pattern of fragments
// that repeats (one of 341.33 samples repeats after 15), short enough that
// a stream is aligned before its first words.
constexpr std::uint32_t kAlignmentWindowCuts = 25;

bool IsAQuarterBlock(std::size_t samples, std::size_t blockFrames)
{
    return samples * 4 >= blockFrames;
}

}  // namespace

void CaptureBlockAlignment::Reset()
{
    m_fragments = 0;
    m_firstFragment = 0;
    StartWindow();
    m_watching = false;
    m_stopped = false;
}

std::size_t CaptureBlockAlignment::Appended(std::size_t fragment, std::size_t captured,
                                            std::size_t blockFrames)
{
    if (m_fragments >= 2)
    {
        return 0;
    }
    if (++m_fragments == 1)
    {
        m_firstFragment = fragment;
        return 0;
    }
    if (fragment == 0 || m_firstFragment >= fragment)
    {
        return 0;
    }
    // The zeros move the end of the first fragment onto the second's grid;
    // what a whole block of them would add changes nothing about where the
    // blocks end against the fragments.
    const std::size_t firstEnd = captured - fragment;
    return (fragment - firstEnd % fragment) % fragment % blockFrames;
}

void CaptureBlockAlignment::StartWindow()
{
    m_cuts = 0;
    m_leastWaiting = std::numeric_limits<std::size_t>::max();
}

std::size_t CaptureBlockAlignment::Cut(const float* waiting, std::size_t count,
                                       std::size_t blockFrames)
{
    if (m_stopped)
    {
        return 0;
    }
    if (m_watching && IsAQuarterBlock(count, blockFrames))
    {
        m_stopped = true;
        return 0;
    }
    m_leastWaiting = std::min(m_leastWaiting, count);
    if (++m_cuts < kAlignmentWindowCuts)
    {
        return 0;
    }
    const std::size_t least = m_leastWaiting;
    StartWindow();
    m_watching = false;
    if (!IsAQuarterBlock(least, blockFrames))
    {
        return 0;
    }
    // What waits now is at least the least of the window; a loud front
    // leaves it to a window of its own, against the pattern of then.
    if (!IsQuietSamples(waiting, least))
    {
        return 0;
    }
    m_watching = true;
    return least;
}

}  // namespace klplatform
