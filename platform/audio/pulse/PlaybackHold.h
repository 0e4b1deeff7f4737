#pragma once

#include <chrono>
#include <cstdint>

namespace klplatform
{

// How much sound a playback stream that is fed a buffer at a time asks the
// sound server to hold ahead of the sink, counted in the owner's buffers:
// one to start with (the owner fills each buffer just before the server
// plays it, so a longer hold asks for sound earlier than it comes); one more
// each time the stream ran dry (a dry stream waits until it holds its target
// again, so all later sound plays that much later anyway, and a busy machine
// gets the time it lacked), up to kMostBuffers; and one less after a quiet
// period without running dry, so that one busy moment does not delay all
// later sound for good.
//
// Time is passed in. Not thread-safe: the owner's lock.
class PlaybackHold
{
public:
    using Clock = std::chrono::steady_clock;
    // 100 ms of the usual buffers of 20 ms: longer than any stall measured
    // on a loaded machine, short enough to keep a conversation going.
    static constexpr std::uint32_t kMostBuffers = 5;
    // Long enough that a machine busy now and then does not step down and
    // run dry again in turns; short against a session's length.
    static constexpr Clock::duration kQuietPeriod = std::chrono::seconds(20);

    explicit PlaybackHold(Clock::duration quietPeriod = kQuietPeriod);

    // A new stream at `now`: one buffer.
    void Restart(Clock::time_point now);
    // The stream ran dry at `now`: true when the hold grew by a buffer
    // (false at the most).
    bool RanDry(Clock::time_point now);
    // True when the hold stepped down by a buffer: more than one is held and
    // a quiet period passed since it last changed or the stream ran dry.
    bool StepDownIfQuiet(Clock::time_point now);
    std::uint32_t Buffers() const { return m_buffers; }

private:
    Clock::duration m_quietPeriod;
    std::uint32_t m_buffers = 1;
    Clock::time_point m_quietSince;
};

}  // namespace klplatform
