#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/PlayedRecord.h"
#include "platform/audio/VoiceDevice.h"
#include "platform/audio/WavFile.h"

namespace klplatform
{

// The stand-in voice device. Its microphone plays a WAV file (16 kHz; the
// first channel) or a sine tone, then silence; its speaker keeps every block
// it played and can write it as a WAV file. One cycle plays a block (the
// render handler), then captures one (the input handler). Cycles come from a
// real-time clock (a thread of the device, one cycle per block duration,
// joined at Stop) or, when stepped, only from Step.
//
// Threads: configuration and the speaker's record from any thread (locked);
// the handlers run without the lock. A handler may stop or close the device,
// or let go of its last owner: the device's thread then does not wait for
// itself but ends once the handler returned (a device owned by a shared
// pointer is kept alive by its clock thread for the cycle).
class HeadlessVoiceDevice : public VoiceDevice,
                            public std::enable_shared_from_this<HeadlessVoiceDevice>
{
public:
    enum class Pacing
    {
        RealTime,
        Stepped,
    };

    // The name of the real-time clock's thread (as /proc shows it).
    static constexpr const char* kClockThreadName = "kl-voice-clock";

    HeadlessVoiceDevice();
    ~HeadlessVoiceDevice() override;

    // Takes effect at the next Start.
    void SetPacing(Pacing pacing);
    // A tone of `frequency` Hz at `amplitude` (0..1); a frequency of 0 is silence.
    void SetMicrophoneTone(double frequency, float amplitude);
    // 16-kHz WAV only; false (the source unchanged) with the reason otherwise.
    bool SetMicrophoneFile(const std::string& path, std::string* error = nullptr);
    // "tone:<Hz>" or a WAV file's path: what a setting names.
    bool SetMicrophoneSource(const std::string& source, std::string* error = nullptr);

    // One cycle of `frames` samples (the buffer frame size when 0) while
    // running; false when not running.
    bool Step(std::uint32_t frames = 0);

    // What the speaker played, in order (a short block followed by the
    // silence the device played in its place): the last 20 seconds.
    std::vector<float> Played() const;
    void ClearPlayed();
    bool WritePlayed(const std::string& path, std::string* error = nullptr) const;
    // From now on every block the speaker plays is also written to a WAV
    // file at `path` as it plays (a test of another process reads it);
    // false with the reason.
    bool RecordSpeaker(const std::string& path, std::string* error = nullptr);
    std::uint32_t BufferFrameSize() const;

    bool SetBufferFrameSize(std::uint32_t inputDeviceId, std::uint32_t frames) override;
    bool Open(std::uint32_t outputDeviceId, std::uint32_t inputDeviceId, RenderHandler render,
              InputHandler input) override;
    bool Start() override;
    void Stop() override;
    void Close() override;
    bool RenderInput(float* into, std::uint32_t frames) override;

private:
    void Cycle(std::uint32_t frames);
    void ClockThread(std::uint64_t generation);
    void FillMicrophone(std::uint32_t frames);
    bool OnCycleThread() const { return m_cycleThread.load() == std::this_thread::get_id(); }
    // Waits for a cycle on another thread to end; nothing to wait for on the
    // cycle's own thread (a handler that stops, closes or opens the device).
    std::unique_lock<std::mutex> ExcludeCycles();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Pacing m_pacing = Pacing::RealTime;
    std::uint32_t m_bufferFrames = 320;
    std::uint32_t m_outputDevice = 0;
    std::uint32_t m_inputDevice = 0;
    // A cycle holds its own reference, so that a handler may replace them.
    std::shared_ptr<const Handlers> m_handlers;
    bool m_stopClock = false;
    // Each start's clock thread runs only as long as its start is the last.
    std::uint64_t m_clockGeneration = 0;
    std::thread m_clock;
    // Serialises cycles (the clock thread against a test's Step) and Stop's end.
    std::mutex m_cycleMutex;
    // The thread inside a cycle, if any.
    std::atomic<std::thread::id> m_cycleThread{};

    // Microphone.
    double m_toneFrequency = 0;
    float m_toneAmplitude = 0;
    std::uint64_t m_tonePosition = 0;
    std::vector<float> m_file;
    std::size_t m_filePosition = 0;
    bool m_playFile = false;

    // The block being captured, valid inside the input handler.
    std::vector<float> m_captured;
    std::atomic<bool> m_inInput{false};
    std::vector<float> m_renderBlock;
    PlayedRecord m_played;
    WavRecorder m_speakerFile;
};

}  // namespace klplatform
