#pragma once

#include <cstddef>
#include <string>

#include "platform/audio/BufferedOutputQueue.h"

struct pa_stream;
struct pa_mainloop_api;
struct pa_defer_event;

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
// its lock held (never on the thread that starts the queue or enqueues), so
// a Stop or destruction on another thread waits for it.
// The hardware outlives the queue.
class PulseOutputQueue : public BufferedOutputQueue
{
public:
    PulseOutputQueue(PulseAudioHardware& hardware, const Format& format, OutputCallback callback);
    ~PulseOutputQueue() override;
    PulseOutputQueue(const PulseOutputQueue&) = delete;
    PulseOutputQueue& operator=(const PulseOutputQueue&) = delete;

    int Prime() override;
    int Start() override;
    int Stop(bool immediate) override;

private:
    const AudioHardware& Hardware() const override;
    void OnDeviceChosen(const std::string& uid) override;
    void OnEnqueued() override;
    static void OnWritable(pa_stream* stream, std::size_t bytes, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnFeedSoon(pa_mainloop_api* api, pa_defer_event* event, void* self);
    // Main loop's lock held: writes what the server asks for, and at least
    // the first `atLeast` buffers enqueued.
    void Feed(std::size_t atLeast);
    void ReleaseStream();

    PulseAudioHardware& m_hardware;
    pa_stream* m_stream = nullptr;  // with the main loop's lock
    // Enabled to feed the stream from the main loop; with the stream.
    pa_defer_event* m_feedSoon = nullptr;
};

}  // namespace klplatform
