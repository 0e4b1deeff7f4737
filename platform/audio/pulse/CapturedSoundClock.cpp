#include "platform/audio/pulse/CapturedSoundClock.h"

#include <algorithm>

namespace klplatform
{

namespace
{

// More than a late fragment parts the arrival clock from the count by.
constexpr std::int64_t kRestartMicroseconds = 250000;
// How far one arrival pulls a count that runs ahead of it back: at 10 ms a
// fragment, 1 %, far more than two clocks drift apart, and small enough to
// keep the stamps nearly their length apart while it does.
constexpr std::int64_t kPullBackMicroseconds = 100;

}  // namespace

CapturedSoundClock::CapturedSoundClock(std::uint32_t sampleRate) : m_sampleRate(sampleRate) {}

void CapturedSoundClock::Reset()
{
    m_set = false;
    m_stamped = false;
}

void CapturedSoundClock::Arrived(std::int64_t nowMicroseconds, std::int64_t queuedFrames)
{
    const std::int64_t arrivalFront =
        nowMicroseconds - queuedFrames * 1000000 / static_cast<std::int64_t>(m_sampleRate);
    const std::int64_t front = FrontMicroseconds();
    if (!m_set || arrivalFront - front > kRestartMicroseconds)
    {
        m_set = true;
        m_originMicroseconds = arrivalFront;
        m_framesSinceOrigin = 0;
    }
    else if (arrivalFront < front)
    {
        // A fragment is never early: the count runs ahead of our clock.
        m_originMicroseconds -= std::min(front - arrivalFront, kPullBackMicroseconds);
    }
}

void CapturedSoundClock::Advance(std::int64_t frames)
{
    m_framesSinceOrigin += frames;
}

std::int64_t CapturedSoundClock::StampFront()
{
    const std::int64_t front = FrontMicroseconds();
    m_lastStamp = m_stamped ? std::max(front, m_lastStamp + 1) : front;
    m_stamped = true;
    return m_lastStamp;
}

std::int64_t CapturedSoundClock::FrontMicroseconds() const
{
    return m_originMicroseconds +
           m_framesSinceOrigin * 1000000 / static_cast<std::int64_t>(m_sampleRate);
}

}  // namespace klplatform
