#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/BufferedOutputQueue.h"
#include "platform/audio/PlayedRecord.h"

namespace klplatform
{

// The stand-in output queue: it plays its buffers into a record of what it
// played (floats, interleaved, after the volume), meters each buffer, and is
// paced by a real-time clock (a thread of its own, one buffer per buffer
// duration) or, when stepped, only by PlayNext. The processes's queues all
// register with Queues(), so tests reach the queue an owner made. The output
// callback may stop the queue (Stop(false) then stops at once): the queue's
// thread does not wait for itself; it may not destroy the queue.
class HeadlessOutputQueue : public BufferedOutputQueue
{
public:
    enum class Pacing
    {
        RealTime,
        Stepped,
    };

    static constexpr unsigned kPlayedSeconds = 20;

    HeadlessOutputQueue(const Format& format, OutputCallback callback);
    ~HeadlessOutputQueue() override;

    // The pacing of queues created from now on.
    static void SetDefaultPacing(Pacing pacing);
    // The living queues, oldest first (a test's view of what owners made).
    static std::vector<HeadlessOutputQueue*> Queues();
    // From now on what the queues play also goes to a 16-bit WAV file at
    // `path`, written as it plays: the first queue to play sets its format,
    // queues of another format are left out. Empty stops the recording;
    // false with the reason when the file cannot be made.
    static bool RecordPlayed(const std::string& path, std::string* error = nullptr);

    // Plays the first enqueued buffer and hands it back; false when the
    // queue is not running or holds none.
    bool PlayNext();
    // What played, interleaved, after the volume: the last kPlayedSeconds.
    std::vector<float> Played() const;
    bool IsPrimed() const { return m_primed; }

    int Prime() override;
    int Start() override;
    int Stop(bool immediate) override;

private:
    const AudioHardware& Hardware() const override;
    void ClockThread(std::uint64_t generation);

    const Pacing m_pacing;
    std::condition_variable m_wake;  // with m_mutex, as what follows
    PlayedRecord m_played;
    bool m_primed = false;
    bool m_stopClock = false;
    // Each start's clock thread runs only as long as its start is the last.
    std::uint64_t m_clockGeneration = 0;
    std::thread m_clock;
    // Clock threads stopped and restarted by the callback on their own
    // thread: they end by themselves and are joined at destruction.
    std::vector<std::thread> m_endedClocks;
    std::mutex m_playMutex;                       // one buffer played at a time; Stop waits for it
    std::atomic<std::thread::id> m_playThread{};  // the thread in the callback
};

}  // namespace klplatform
