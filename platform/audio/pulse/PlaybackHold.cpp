/*
 * Keeps the buffer count between 1 and kMostBuffers and moves it one step at a time.
 */
#include "platform/audio/pulse/PlaybackHold.h"

namespace klplatform
{

PlaybackHold::PlaybackHold(Clock::duration quietPeriod) : m_quietPeriod(quietPeriod) {}

void PlaybackHold::Restart(Clock::time_point now)
{
    m_buffers = 1;
    m_quietSince = now;
}

bool PlaybackHold::RanDry(Clock::time_point now)
{
    // Set before the limit check: a dry run at kMostBuffers grows nothing, yet still puts off the
    // next step down.
    m_quietSince = now;
    if (m_buffers >= kMostBuffers)
    {
        return false;
    }
    ++m_buffers;
    return true;
}

bool PlaybackHold::StepDownIfQuiet(Clock::time_point now)
{
    if (m_buffers <= 1 || now - m_quietSince < m_quietPeriod)
    {
        return false;
    }
    --m_buffers;
    m_quietSince = now;
    return true;
}

}  // namespace klplatform
