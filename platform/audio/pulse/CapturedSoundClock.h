#pragma once

#include <cstdint>

namespace klplatform
{

// The steady clock's time of the oldest sample a capture still holds,
// for stamping the blocks taken from it. The server's fragments reach the
// process late now and then (a busy machine), never early: the time of the
// first arrival is kept and counted on by the frames taken or dropped
// since, so that blocks are stamped exactly their length apart and never
// earlier than the block before. Where the arrival is later than the count
// by more than a late fragment explains (the server held the source, as a
// suspended sink's monitor sends nothing), the count starts again from the
// arrival; where it is earlier (the server's clock runs faster than ours),
// the count is pulled back a little at each arrival.
class CapturedSoundClock
{
public:
    explicit CapturedSoundClock(std::uint32_t sampleRate);

    // Forgets the count: the next arrival sets the clock.
    void Reset();
    // Samples arrived at `nowMicroseconds`, with `queuedFrames` waiting now
    // (the new ones among them).
    void Arrived(std::int64_t nowMicroseconds, std::int64_t queuedFrames);
    // `frames` at the front are gone (taken or dropped).
    void Advance(std::int64_t frames);
    // The stamp of a block that starts at the front: after every stamp
    // given before.
    std::int64_t StampFront();

private:
    std::int64_t FrontMicroseconds() const;

    std::uint32_t m_sampleRate;
    bool m_set = false;
    std::int64_t m_originMicroseconds = 0;
    std::int64_t m_framesSinceOrigin = 0;
    std::int64_t m_lastStamp = 0;
    bool m_stamped = false;
};

}  // namespace klplatform
