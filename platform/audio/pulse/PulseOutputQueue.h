#pragma once

#include <cstddef>
#include <deque>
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
// metered); once none is left, the oldest buffer written is handed back
// through the callback for the owner to refill, and what it enqueues is
// written at once. So an owner that keeps every buffer in circulation fills
// each just before the server plays it: the sound waits in the server's
// stream (about a buffer of 20 ms), never in the queue as well.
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
    // The stream ran dry: it holds a buffer more from now on.
    static void OnRanDry(pa_stream* stream, void* self);
    static void OnFeedSoon(pa_mainloop_api* api, pa_defer_event* event, void* self);
    // Main loop's lock held: writes what the server asks for, and at least
    // the first `atLeast` buffers enqueued (then without handing any back).
    void Feed(std::size_t atLeast);
    // Main loop's lock held: every buffer written is handed back.
    void HandBackWritten();
    void ReleaseStream();

    PulseAudioHardware& m_hardware;
    pa_stream* m_stream = nullptr;  // with the main loop's lock
    // Enabled to feed the stream from the main loop; with the stream.
    pa_defer_event* m_feedSoon = nullptr;
    // Written to the server and not yet handed back, oldest first; with the
    // main loop's lock.
    std::deque<Buffer*> m_written;
    // What the server holds ahead of the sink; with the main loop's lock.
    std::uint32_t m_aheadMilliseconds = 0;
};

}  // namespace klplatform
