#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/OutputQueue.h"

struct pa_stream;

namespace klplatform
{

class PulseAudioHardware;

// An output queue on the sound server: one playback stream in the queue's
// format, to the chosen sink or the default. Each time the server asks for
// sound, the enqueued buffers it wants are written (at the queue's volume,
// metered) and handed back through the callback at once, so the owner
// refills while the server plays what it holds (about three buffers of
// 20 ms).
//
// Threads: as OutputQueue; the callback runs on the main loop's thread with
// its lock held, so a Stop or destruction on another thread waits for it.
// The hardware outlives the queue.
class PulseOutputQueue : public OutputQueue
{
public:
    PulseOutputQueue(PulseAudioHardware& hardware, const Format& format, OutputCallback callback);
    ~PulseOutputQueue() override;
    PulseOutputQueue(const PulseOutputQueue&) = delete;
    PulseOutputQueue& operator=(const PulseOutputQueue&) = delete;

    KL_OUTPUT_QUEUE_OVERRIDES
    bool IsRunning() const override { return m_running; }

private:
    static void OnWritable(pa_stream* stream, std::size_t bytes, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    // Main loop's lock held: writes what the server asks for, and at least
    // the first `atLeast` buffers enqueued.
    void Feed(std::size_t atLeast);
    void WriteBuffer(Buffer& buffer);
    void ReleaseStream();

    PulseAudioHardware& m_hardware;
    const Format m_format;
    const OutputCallback m_callback;
    pa_stream* m_stream = nullptr;  // with the main loop's lock
    std::atomic<bool> m_running{false};

    mutable std::mutex m_mutex;  // what follows
    std::list<Buffer> m_buffers;
    std::deque<Buffer*> m_enqueued;
    std::string m_device;
    float m_volume = 1.0F;
    bool m_metering = false;
    std::vector<ChannelLevel> m_levels;
};

}  // namespace klplatform
