#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace klplatform
{

// The speakers' clock against the microphone's, which paces the writes of a
// voice playback: the server is asked what the playback holds right after
// every few blocks written, and the least of a window of answers is what the
// playback keeps whatever the moment's hold-ups, which only lower it. A
// least beyond the target length means that the speakers play slower than
// the microphone captures: that many blocks (to the nearest whole one) are
// dropped, each at the next quiet one (a pause between words), so that no
// voice is cut, or after a second without one (a sound that goes on). No
// query goes out while such blocks wait: its answer would count them again.
// The other way, speakers that play faster run the playback dry, and it
// waits for its start blocks again (the server's part).
//
// Threads: one at a time (the device's main loop lock).
class PlaybackDriftCorrector
{
public:
    // A new playback of blocks of `blockBytes` that keeps `targetBlocks`.
    void Reset(std::uint32_t blockBytes, std::uint32_t targetBlocks);
    // Before a block of `count` samples is written: true when it is to be
    // dropped instead.
    bool DropBlock(const float* samples, std::size_t count);
    // After a block was written: true when the caller asks the server now
    // what the playback holds; its answer belongs to Window() as it is now.
    // Never while a query is in flight.
    bool BlockWritten(bool queryInFlight);
    std::uint64_t Window() const { return m_window; }
    // The answer to a query of `window`: what the playback held ahead of the
    // speakers in bytes (with what its sink took of it, as far as the sink
    // holds no latency of its own), or none where the server could not tell
    // (the window starts again). An
    // answer of an earlier window (blocks were dropped since) counts for
    // nothing.
    void Answer(std::uint64_t window, std::optional<std::int64_t> queuedBytes);
    // The blocks still to drop.
    std::uint32_t SurplusBlocks() const { return m_surplusBlocks; }

private:
    void RestartWindow();

    std::int64_t m_blockBytes = 0;
    std::int64_t m_targetBytes = 0;
    std::uint64_t m_window = 0;
    std::uint32_t m_writtenSinceQuery = 0;
    std::uint32_t m_answers = 0;
    std::int64_t m_leastQueued = 0;
    std::uint32_t m_surplusBlocks = 0;
    // Blocks written while a surplus waited for a quiet one.
    std::uint32_t m_surplusWait = 0;
};

}  // namespace klplatform
