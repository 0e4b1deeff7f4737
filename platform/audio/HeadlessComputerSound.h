#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/ComputerSoundSource.h"

namespace klplatform
{

// The stand-in for the computer's sound: a 48000-Hz WAV file played in a
// loop or a sine tone. It can be paused (a test, or the user's setting
// "paused"), and then reports each block as paused. Blocks come from a
// real-time clock (one every 10 ms after Start) or, when stepped, only as
// many as Step released.
//
// Threads: as ComputerSoundSource; the configuration is locked.
class HeadlessComputerSound : public ComputerSoundSource
{
public:
    enum class Pacing
    {
        RealTime,
        Stepped,
    };

    HeadlessComputerSound();
    ~HeadlessComputerSound() override;

    void SetPacing(Pacing pacing);
    // A tone of `frequency` Hz at `amplitude` (0..1); 0 Hz is silence.
    void SetTone(double frequency, float amplitude);
    // 48000-Hz WAV only; false (the source unchanged) with the reason.
    bool SetFile(const std::string& path, std::string* error = nullptr);
    // "tone:<Hz>", "paused" or a WAV file's path: what the setting names.
    bool SetSource(const std::string& source, std::string* error = nullptr);
    void SetPaused(bool paused);
    // Stepped pacing: `blocks` more blocks may be read.
    void Step(std::uint32_t blocks = 1);

    bool Start(std::uint32_t channels) override;
    void Stop() override;
    bool IsRunning() const override;
    ReadResult Read(Block& block) override;

private:
    void Fill(Block& block);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Pacing m_pacing = Pacing::RealTime;
    bool m_running = false;
    bool m_paused = false;
    std::uint32_t m_channels = 1;
    std::uint32_t m_released = 0;
    std::int64_t m_startMicroseconds = 0;
    std::uint64_t m_blocksRead = 0;

    double m_toneFrequency = 0;
    float m_toneAmplitude = 0;
    std::uint64_t m_tonePosition = 0;
    // Interleaved with m_fileChannels channels.
    std::vector<float> m_file;
    std::uint32_t m_fileChannels = 0;
    std::size_t m_fileFrame = 0;
    bool m_playFile = false;
};

}  // namespace klplatform
