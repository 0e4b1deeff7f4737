#include "platform/audio/pulse/PlaybackDriftCorrector.h"

#include <algorithm>
#include <limits>

#include "platform/audio/pulse/QuietSamples.h"

namespace klplatform
{

namespace
{

constexpr std::uint32_t kDriftQueryBlocks = 8;
constexpr std::uint32_t kDriftWindowQueries = 4;
constexpr std::uint32_t kDriftSurplusWaitBlocks = 50;

}  // namespace

void PlaybackDriftCorrector::Reset(std::uint32_t blockBytes, std::uint32_t targetBlocks)
{
    m_blockBytes = blockBytes;
    m_targetBytes = static_cast<std::int64_t>(targetBlocks) * blockBytes;
    m_writtenSinceQuery = 0;
    m_surplusBlocks = 0;
    m_surplusWait = 0;
    RestartWindow();
}

bool PlaybackDriftCorrector::DropBlock(const float* samples, std::size_t count)
{
    // Once the wait for a quiet block ran out, the rest goes at once.
    if (m_surplusBlocks == 0 ||
        !(m_surplusWait >= kDriftSurplusWaitBlocks || IsQuietSamples(samples, count) ||
          ++m_surplusWait >= kDriftSurplusWaitBlocks))
    {
        return false;
    }
    // What the playback holds was measured with these blocks in it.
    if (--m_surplusBlocks == 0)
    {
        m_surplusWait = 0;
        RestartWindow();
    }
    return true;
}

bool PlaybackDriftCorrector::BlockWritten(bool queryInFlight)
{
    if (m_surplusBlocks > 0 || ++m_writtenSinceQuery < kDriftQueryBlocks || queryInFlight)
    {
        return false;
    }
    m_writtenSinceQuery = 0;
    return true;
}

void PlaybackDriftCorrector::Answer(std::uint64_t window, std::optional<std::int64_t> queuedBytes)
{
    if (window != m_window)
    {
        return;
    }
    if (!queuedBytes)
    {
        RestartWindow();
        return;
    }
    m_leastQueued = std::min(m_leastQueued, *queuedBytes);
    if (++m_answers < kDriftWindowQueries)
    {
        return;
    }
    const std::int64_t surplus = m_leastQueued - m_targetBytes;
    RestartWindow();
    // To the nearest whole block: an answer comes a little short of what
    // was written (the sink went on meanwhile), and what is less than half a
    // block over stays, as dropping it would leave the playback below its
    // target, nearer to running dry.
    if (surplus > 0 && m_blockBytes > 0)
    {
        m_surplusBlocks = static_cast<std::uint32_t>((surplus + m_blockBytes / 2) / m_blockBytes);
    }
}

void PlaybackDriftCorrector::RestartWindow()
{
    ++m_window;
    m_answers = 0;
    m_leastQueued = std::numeric_limits<std::int64_t>::max();
}

}  // namespace klplatform
