#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

#include "platform/audio/BufferedOutputQueue.h"
#include "platform/audio/pulse/PlaybackHold.h"

struct pa_stream;
struct pa_mainloop_api;
struct pa_defer_event;
struct pa_operation;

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
// stream (about one of the owner's buffers, PlaybackHold), never in the
// queue as well.
//
// Stop(true) keeps the buffers written and not yet handed back: they are
// neither played nor handed back, nor after a later Start (the one owner
// destroys the queue after it, and the buffers with it). Stop(false) writes what is enqueued,
// without handing any back for a refill, waits until the server played it out and then hands back
// every buffer written, on the stopping thread: an owner may not call it while it holds the lock
// its callback takes.
//
// Threads: as OutputQueue; apart from that last hand-back of Stop(false),
// the callback runs on the main loop's thread with its lock held (never on
// the thread that starts the queue or enqueues), so a Stop or destruction
// on another thread waits for it. The hardware outlives the queue.
class PulseOutputQueue : public BufferedOutputQueue
{
public:
    // `quietPeriod`: how long the stream runs without running dry before the
    // hold steps down a buffer (PlaybackHold).
    PulseOutputQueue(PulseAudioHardware& hardware, const Format& format, OutputCallback callback,
                     PlaybackHold::Clock::duration quietPeriod = PlaybackHold::kQuietPeriod);
    ~PulseOutputQueue() override;
    PulseOutputQueue(const PulseOutputQueue&) = delete;
    PulseOutputQueue& operator=(const PulseOutputQueue&) = delete;

    int Prime() override;
    int Start() override;
    int Stop(bool immediate) override;

    // What the server granted to hold ahead of the sink; zero without a
    // ready stream. Any thread.
    std::chrono::microseconds HeldAhead() const;
    // How long sound written now takes to be played by the sink (what the
    // stream and the sink hold), as the server measures it; zero without a
    // ready stream. Any thread but the callback's: waits for the server.
    std::chrono::microseconds Latency() const;

private:
    // A change of the hold asked of the server, answered in order.
    struct HoldRequest
    {
        pa_operation* operation;
        std::string why;  // what the log line of the answer starts with
    };

    const AudioHardware& Hardware() const override;
    void OnDeviceChosen(const std::string& uid) override;
    void OnEnqueued() override;
    static void OnWritable(pa_stream* stream, std::size_t bytes, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    // The stream ran dry: it holds a buffer more from now on.
    static void OnRanDry(pa_stream* stream, void* self);
    static void OnHoldAnswered(pa_stream* stream, int success, void* self);
    static void OnHoldChanged(pa_stream* stream, void* self);
    // Main loop's lock held: logs what the server holds now.
    void LogHold(const std::string& why) const;
    static void OnFeedSoon(pa_mainloop_api* api, pa_defer_event* event, void* self);
    // Main loop's lock held: writes at least the first `atLeast` buffers
    // enqueued, and with `refill` what the server asks for beyond them,
    // handing back the oldest written when nothing waits.
    void Feed(std::size_t atLeast, bool refill);
    // Main loop's lock held: every buffer written is handed back.
    void HandBackWritten();
    // Main loop's lock held: asks the server for the hold m_hold counts.
    void RequestHold(std::string why);
    std::chrono::microseconds Duration(const Buffer& buffer) const;
    void ReleaseStream();

    PulseAudioHardware& m_hardware;
    pa_stream* m_stream = nullptr;  // with the main loop's lock
    // Enabled to feed the stream from the main loop; with the stream.
    pa_defer_event* m_feedSoon = nullptr;
    // The rest with the main loop's lock.
    // Written to the server and not yet handed back, oldest first.
    std::deque<Buffer*> m_written;
    PlaybackHold m_hold;
    // Of the last buffer written: the hold's unit.
    std::chrono::microseconds m_bufferDuration{0};
    std::deque<HoldRequest> m_holdRequests;
};

}  // namespace klplatform
