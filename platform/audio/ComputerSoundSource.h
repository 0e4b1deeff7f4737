#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace klplatform
{

// The sound this computer plays, captured for a partner that listens to it
// (remote sound): 16-bit interleaved samples at 48000 Hz in blocks of 10 ms,
// each with the time its first sample was captured.
//
// Threads: Start, Stop, SetPaused from any thread; Read from one capturing
// thread at a time. Stop wakes a Read that waits. No callbacks.
class ComputerSoundSource
{
public:
    static constexpr std::uint32_t kSampleRate = 48000;
    static constexpr std::uint32_t kBlockFrames = kSampleRate / 100;

    // What Read found.
    enum class ReadResult
    {
        Nothing,  // no block is due yet (or the source is not running)
        Paused,   // the capture is paused: the block holds nothing
        Audio,    // a block of sound
    };

    struct Block
    {
        std::vector<std::int16_t> samples;  // kBlockFrames × channels
        std::int64_t timestampMicroseconds = 0;
    };

    // The platform's source of the computer's sound: the sound server's, or the
    // stand-in without one (platform/audio/pulse/SoundServerChoice.h).
    static std::shared_ptr<ComputerSoundSource> Create();

    virtual ~ComputerSoundSource() = default;

    // Captures with `channels` (1 or 2); false with nothing started for any
    // other count.
    virtual bool Start(std::uint32_t channels) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Waits at most one block's time for the next block.
    virtual ReadResult Read(Block& block) = 0;
};

}  // namespace klplatform
