#include "platform/audio/pulse/CaptureBlockAlignment.h"

#include <algorithm>
#include <cmath>

namespace klplatform
{

namespace
{

// Half a second of 20-ms blocks: long enough to see a pattern of fragments
// that repeats (one of 341.33 samples repeats after 15), short enough that
// a stream is aligned before its first words.
constexpr std::uint32_t kAlignmentWindowCuts = 25;
// After a drop the fragments are left alone for ten seconds: a server keeps
// its fragments' sizes (in samples) for good, so that a pattern that needs
// drops more often (a source whose fragments drift against the blocks) would
// only lose sound again and again.
constexpr std::uint32_t kAlignmentRestCuts = 500;
// Samples dropped from the captured sound are ones that nobody misses:
// none above this (40 dB below full scale).
constexpr float kAlignmentQuietPeak = 0.01F;

bool IsQuietFront(const float* samples, std::size_t count)
{
    return std::all_of(samples, samples + count,
                       [](float sample) { return std::fabs(sample) < kAlignmentQuietPeak; });
}

}  // namespace

void CaptureBlockAlignment::Reset(std::uint32_t blockFrames)
{
    m_blockFrames = blockFrames;
    m_cuts = 0;
    m_leastWaiting = 0;
    m_dropDue = 0;
    m_restCuts = 0;
}

std::size_t CaptureBlockAlignment::Cut(const float* waiting, std::size_t count)
{
    if (m_restCuts > 0)
    {
        --m_restCuts;
        return 0;
    }
    if (m_dropDue == 0)
    {
        m_leastWaiting = m_cuts == 0 ? count : std::min(m_leastWaiting, count);
        if (++m_cuts < kAlignmentWindowCuts)
        {
            return 0;
        }
        m_cuts = 0;
        if (m_leastWaiting * 4 < m_blockFrames)
        {
            return 0;
        }
        m_dropDue = m_leastWaiting;
    }
    // What waits now may be less than the least of the window (the
    // fragments changed their pattern): never more than that goes, and
    // nothing once nothing waits.
    const std::size_t drop = std::min(m_dropDue, count);
    if (!IsQuietFront(waiting, drop))
    {
        return 0;
    }
    m_dropDue = 0;
    m_restCuts = drop > 0 ? kAlignmentRestCuts : 0;
    return drop;
}

}  // namespace klplatform
