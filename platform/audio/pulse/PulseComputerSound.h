#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/audio/ComputerSoundSource.h"
#include "platform/audio/pulse/CapturedSoundClock.h"

struct pa_stream;

namespace klplatform
{

class PulseAudioHardware;

// The computer's sound from the sound server: a capture stream from the
// monitor of the default sink (what the machine plays), 16-bit at 48000 Hz
// in fragments of one block, the server converting from the sink's format.
// Blocks carry the steady clock's time of their first sample, reckoned back
// from the arrival of the fragment that completed them.
//
// Threads: as ComputerSoundSource; the stream's callback runs on the main
// loop's thread and only appends under the object's own lock. The hardware
// outlives the source.
class PulseComputerSound : public ComputerSoundSource
{
public:
    explicit PulseComputerSound(PulseAudioHardware& hardware);
    ~PulseComputerSound() override;
    PulseComputerSound(const PulseComputerSound&) = delete;
    PulseComputerSound& operator=(const PulseComputerSound&) = delete;

    bool Start(std::uint32_t channels) override;
    void Stop() override;
    bool IsRunning() const override;
    ReadResult Read(Block& block) override;

private:
    static void OnCaptured(pa_stream* stream, std::size_t bytes, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    void StopLocked();

    PulseAudioHardware& m_hardware;
    pa_stream* m_stream = nullptr;  // with the main loop's lock

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::atomic<bool> m_running{false};
    std::uint32_t m_channels = 0;
    std::deque<std::int16_t> m_samples;
    // The time of the sample at the front of m_samples.
    CapturedSoundClock m_clock{kSampleRate};
};

}  // namespace klplatform
