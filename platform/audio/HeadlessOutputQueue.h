#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "platform/audio/OutputQueue.h"

namespace klplatform
{

// The stand-in output queue: it plays its buffers into a record of what it
// played (floats, interleaved, after the volume), meters each buffer, and is
// paced by a real-time clock (a thread of its own, one buffer per buffer
// duration) or, when stepped, only by PlayNext. The processes's queues all
// register with Queues(), so tests reach the queue an owner made.
class HeadlessOutputQueue : public OutputQueue
{
public:
    enum class Pacing
    {
        RealTime,
        Stepped,
    };

    HeadlessOutputQueue(const Format& format, OutputCallback callback);
    ~HeadlessOutputQueue() override;

    // The pacing of queues created from now on.
    static void SetDefaultPacing(Pacing pacing);
    // The living queues, oldest first (a test's view of what owners made).
    static std::vector<HeadlessOutputQueue*> Queues();

    // Plays the first enqueued buffer and hands it back; false when the
    // queue is not running or holds none.
    bool PlayNext();
    std::size_t EnqueuedCount() const;
    // What played, interleaved, after the volume: at least the last minute.
    std::vector<float> Played() const;
    const std::string& CurrentDevice() const { return m_device; }
    float Volume() const;
    const Format& GetFormat() const { return m_format; }
    bool IsPrimed() const { return m_primed; }
    std::size_t AllocatedCount() const;

    int SetCurrentDevice(const std::string& uid) override;
    int EnableLevelMetering(bool enable) override;
    int GetLevelMeter(std::vector<ChannelLevel>& levels) const override;
    int AllocateBuffer(std::uint32_t bytes, Buffer*& buffer) override;
    int Enqueue(Buffer* buffer) override;
    int SetVolume(float volume) override;
    int Prime() override;
    int Start() override;
    int Stop(bool immediate) override;
    bool IsRunning() const override { return m_running; }

private:
    void ClockThread();

    const Format m_format;
    const OutputCallback m_callback;
    const Pacing m_pacing;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::list<Buffer> m_buffers;  // stable addresses
    std::deque<Buffer*> m_enqueued;
    std::string m_device;
    float m_volume = 1.0F;
    bool m_metering = false;
    std::vector<ChannelLevel> m_levels;
    std::vector<float> m_played;
    bool m_primed = false;
    std::atomic<bool> m_running{false};
    bool m_stopClock = false;
    std::thread m_clock;
    std::mutex m_playMutex;  // one buffer played at a time; Stop waits for it
};

}  // namespace klplatform
