#include "platform/audio/pulse/PulseOutputQueue.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/audio/pulse/PulseLoopLock.h"
#include "platform/audio/pulse/PulseStreamWait.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{

namespace
{

// The sound the server holds ahead of the sink: one buffer (with what it
// asks for before that buffer has played) to start with, PlaybackHold. The
// owner fills a buffer when the server asks for it, so the hold is also how
// early its player is asked for sound. The computer's sound decodes a packet
// of 57.5 ms when a buffer needs one and wants the next packet there by then;
// a longer hold asks for it earlier, before it arrived. Measured here with
// buffers of 20 ms: at a hold of 20 ms the partner's packets arrived 12 to
// 23 ms before that, at 30 ms 4 to 11 ms, and at 60 ms each arrived late, so
// that the player held a packet more, 57.5 ms of delay.
// The unit before any buffer was seen: the owner's usual buffer.
constexpr std::chrono::microseconds kPulseQueueDefaultBufferDuration{20000};

pa_buffer_attr PulseQueueAttributes(std::chrono::microseconds ahead, const pa_sample_spec& spec)
{
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength =
        static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ahead.count()), &spec));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    return attributes;
}

std::string Milliseconds(std::chrono::microseconds duration)
{
    return std::to_string((duration.count() + 500) / 1000);
}

}  // namespace

PulseOutputQueue::PulseOutputQueue(PulseAudioHardware& hardware, const Format& format,
                                   OutputCallback callback,
                                   PlaybackHold::Clock::duration quietPeriod)
    : BufferedOutputQueue(format, std::move(callback)), m_hardware(hardware), m_hold(quietPeriod)
{
}

PulseOutputQueue::~PulseOutputQueue()
{
    Stop(true);
}

const AudioHardware& PulseOutputQueue::Hardware() const
{
    return m_hardware;
}

void PulseOutputQueue::OnDeviceChosen(const std::string& uid)
{
    PulseLoopLock loop(m_hardware.MainLoop());
    if (m_stream)
    {
        if (auto* operation = pa_context_move_sink_input_by_name(
                m_hardware.Context(), pa_stream_get_index(m_stream), uid.c_str(), nullptr, nullptr))
        {
            pa_operation_unref(operation);
        }
    }
}

void PulseOutputQueue::OnEnqueued()
{
    // The server may have asked for sound while the queue held none: the
    // main loop feeds it, so that the callback never runs on the thread that
    // enqueues (an owner may enqueue while it holds the lock its callback
    // takes).
    PulseLoopLock loop(m_hardware.MainLoop());
    if (m_running && m_feedSoon)
    {
        pa_threaded_mainloop_get_api(m_hardware.MainLoop())->defer_enable(m_feedSoon, 1);
    }
}

int PulseOutputQueue::Prime()
{
    // The server starts the stream once it holds its pre-buffer: nothing to
    // prepare ahead.
    return 0;
}

int PulseOutputQueue::Start()
{
    auto* loop = m_hardware.MainLoop();
    PulseLoopLock lock(loop);
    if (m_running)
    {
        return 0;
    }
    const pa_sample_spec spec = {m_format.bitsPerChannel == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_S32LE,
                                 static_cast<std::uint32_t>(m_format.sampleRate),
                                 static_cast<std::uint8_t>(m_format.channels)};
    m_stream = pa_stream_new(m_hardware.Context(), "Playback", &spec, nullptr);
    if (!m_stream)
    {
        return kStatusInvalidParameter;
    }
    pa_stream_set_write_callback(m_stream, &PulseOutputQueue::OnWritable, this);
    pa_stream_set_state_callback(m_stream, &PulseOutputQueue::OnStreamState, this);
    pa_stream_set_underflow_callback(m_stream, &PulseOutputQueue::OnRanDry, this);
    pa_stream_set_buffer_attr_callback(m_stream, &PulseOutputQueue::OnHoldChanged, this);
    m_hold.Restart(PlaybackHold::Clock::now());
    m_bufferDuration = kPulseQueueDefaultBufferDuration;
    {
        std::lock_guard<std::mutex> enqueued(m_mutex);
        if (!m_enqueued.empty() && Duration(*m_enqueued.front()).count() > 0)
        {
            m_bufferDuration = Duration(*m_enqueued.front());
        }
    }
    const pa_buffer_attr attributes =
        PulseQueueAttributes(m_bufferDuration * m_hold.Buffers(), spec);
    const std::string device = CurrentDevice();
    if (pa_stream_connect_playback(m_stream, device.empty() ? nullptr : device.c_str(), &attributes,
                                   PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
    {
        ReleaseStream();
        return kStatusInvalidDevice;
    }
    if (!pa_threaded_mainloop_in_thread(loop) &&
        !AwaitStreamsReady(m_hardware, {m_stream}, "The sound cannot be played"))
    {
        ReleaseStream();
        return kStatusInvalidDevice;
    }
    // The first sound goes from the main loop, as every later one: the
    // callback never runs on the thread that starts the queue.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    m_feedSoon = api->defer_new(api, &PulseOutputQueue::OnFeedSoon, this);
    m_running = true;
    return 0;
}

int PulseOutputQueue::Stop(bool immediate)
{
    auto* loop = m_hardware.MainLoop();
    PulseLoopLock lock(loop);
    if (!m_stream)
    {
        m_running = false;
        return 0;
    }
    if (!immediate && m_running && !pa_threaded_mainloop_in_thread(loop))
    {
        // What is enqueued now plays to its end before the stream goes (not
        // what the callback enqueues meanwhile: an owner that refills each
        // buffer would never let it end), and none is handed back for a
        // refill on this thread.
        Feed(EnqueuedCount(), false);
        // Nothing more is written while the server plays out what it holds.
        m_running = false;
        const auto drained = [](pa_stream*, int, void* mainLoop)
        { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainLoop), 0); };
        if (auto* drain = pa_stream_drain(m_stream, drained, loop))
        {
            while (pa_operation_get_state(drain) == PA_OPERATION_RUNNING &&
                   PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            {
                pa_threaded_mainloop_wait(loop);
            }
            pa_operation_unref(drain);
        }
        // Played out: the owner has them back (on this thread: the main
        // loop writes nothing more).
        HandBackWritten();
    }
    m_running = false;
    ReleaseStream();
    return 0;
}

void PulseOutputQueue::ReleaseStream()
{
    if (m_feedSoon)
    {
        pa_threaded_mainloop_get_api(m_hardware.MainLoop())->defer_free(m_feedSoon);
        m_feedSoon = nullptr;
    }
    for (const HoldRequest& request : m_holdRequests)
    {
        // Its answer would come to a queue that may be gone.
        pa_operation_cancel(request.operation);
        pa_operation_unref(request.operation);
    }
    m_holdRequests.clear();
    if (!m_stream)
    {
        return;
    }
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    pa_stream_set_buffer_attr_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseOutputQueue::OnWritable(pa_stream*, std::size_t, void* self)
{
    static_cast<PulseOutputQueue*>(self)->Feed(0, true);
}

void PulseOutputQueue::OnFeedSoon(pa_mainloop_api* api, pa_defer_event* event, void* self)
{
    api->defer_enable(event, 0);
    static_cast<PulseOutputQueue*>(self)->Feed(0, true);
}

void PulseOutputQueue::OnRanDry(pa_stream*, void* self)
{
    auto* queue = static_cast<PulseOutputQueue*>(self);
    if (queue->m_running && queue->m_hold.RanDry(PlaybackHold::Clock::now()))
    {
        queue->RequestHold("The sound played ran dry");
    }
}

void PulseOutputQueue::RequestHold(std::string why)
{
    const pa_buffer_attr attributes = PulseQueueAttributes(m_bufferDuration * m_hold.Buffers(),
                                                           *pa_stream_get_sample_spec(m_stream));
    auto* operation =
        pa_stream_set_buffer_attr(m_stream, &attributes, &PulseOutputQueue::OnHoldAnswered, this);
    if (!operation)
    {
        WriteDesktopLog(
            DesktopLogLevel::Warning,
            why + ": the sound server could not be asked to hold " +
                Milliseconds(m_bufferDuration * m_hold.Buffers()) +
                " ms of it ahead: " + pa_strerror(pa_context_errno(m_hardware.Context())));
        return;
    }
    m_holdRequests.push_back({operation, std::move(why)});
}

void PulseOutputQueue::OnHoldAnswered(pa_stream* stream, int success, void* self)
{
    auto* queue = static_cast<PulseOutputQueue*>(self);
    if (queue->m_holdRequests.empty())
    {
        return;
    }
    HoldRequest request = std::move(queue->m_holdRequests.front());
    queue->m_holdRequests.pop_front();
    pa_operation_unref(request.operation);
    // What the server granted, which may differ from what was asked (it
    // fits the sink's latency to it).
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream);
    if (!success || !granted)
    {
        WriteDesktopLog(DesktopLogLevel::Warning,
                        request.why +
                            ": the sound server refused to hold more or less of it "
                            "ahead: " +
                            pa_strerror(pa_context_errno(queue->m_hardware.Context())));
        return;
    }
    queue->LogHold(request.why);
}

void PulseOutputQueue::OnHoldChanged(pa_stream*, void* self)
{
    // The server fits what the stream holds to what the sink holds, and
    // changes it when the sink's latency changes.
    static_cast<PulseOutputQueue*>(self)->LogHold(
        "The sound server refitted the sound played to its sink");
}

void PulseOutputQueue::LogHold(const std::string& why) const
{
    const std::chrono::microseconds ahead = HeldAhead();
    if (ahead.count() > 0)  // else a stream still connecting, not yet told
    {
        WriteDesktopLog(DesktopLogLevel::Info, why + ": the sound server now holds " +
                                                   Milliseconds(ahead) + " ms of it ahead");
    }
}

std::chrono::microseconds PulseOutputQueue::HeldAhead() const
{
    PulseLoopLock loop(m_hardware.MainLoop());
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
    {
        return std::chrono::microseconds(0);
    }
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(m_stream);
    return std::chrono::microseconds(
        granted ? pa_bytes_to_usec(granted->tlength, pa_stream_get_sample_spec(m_stream)) : 0);
}

std::chrono::microseconds PulseOutputQueue::Latency() const
{
    auto* loop = m_hardware.MainLoop();
    PulseLoopLock lock(loop);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY ||
        pa_threaded_mainloop_in_thread(loop))
    {
        return std::chrono::microseconds(0);
    }
    const auto updated = [](pa_stream*, int, void* mainLoop)
    { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainLoop), 0); };
    if (auto* update = pa_stream_update_timing_info(m_stream, updated, loop))
    {
        while (m_stream && pa_operation_get_state(update) == PA_OPERATION_RUNNING &&
               PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        {
            pa_threaded_mainloop_wait(loop);
        }
        pa_operation_unref(update);
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (!m_stream || pa_stream_get_latency(m_stream, &latency, &negative) < 0 || negative)
    {
        return std::chrono::microseconds(0);
    }
    return std::chrono::microseconds(latency);
}

std::chrono::microseconds PulseOutputQueue::Duration(const Buffer& buffer) const
{
    const std::uint64_t frameBytes = std::uint64_t{m_format.channels} * m_format.bitsPerChannel / 8;
    if (frameBytes == 0 || m_format.sampleRate <= 0)
    {
        return std::chrono::microseconds(0);
    }
    return std::chrono::microseconds(static_cast<std::int64_t>(
        static_cast<double>(buffer.byteSize / frameBytes) * 1e6 / m_format.sampleRate));
}

void PulseOutputQueue::OnStreamState(pa_stream*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseOutputQueue*>(self)->m_hardware.MainLoop(), 0);
}

void PulseOutputQueue::Feed(std::size_t atLeast, bool refill)
{
    if (refill && m_running && m_stream && m_hold.StepDownIfQuiet(PlaybackHold::Clock::now()))
    {
        RequestHold("The sound played has not run dry for a while");
    }
    std::vector<std::uint8_t> scaled;
    for (; m_running && m_stream &&
           (atLeast > 0 || (refill && pa_stream_writable_size(m_stream) > 0));
         atLeast = atLeast > 0 ? atLeast - 1 : 0)
    {
        Buffer* buffer = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            buffer = TakeNext();
        }
        if (!buffer && refill && atLeast == 0 && !m_written.empty())
        {
            // The server wants sound and nothing waits: the owner refills
            // the oldest buffer now, and that plays next.
            Buffer* refilled = m_written.front();
            m_written.pop_front();
            m_callback(refilled);
            if (!m_running || !m_stream)
            {
                return;  // the callback stopped the queue
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            buffer = TakeNext();
        }
        if (!buffer)
        {
            return;
        }
        Play(*buffer, nullptr, &scaled);
        if (!scaled.empty())
        {
            pa_stream_write(m_stream, scaled.data(), scaled.size(), nullptr, 0, PA_SEEK_RELATIVE);
        }
        if (const std::chrono::microseconds duration = Duration(*buffer); duration.count() > 0)
        {
            m_bufferDuration = duration;
        }
        m_written.push_back(buffer);
    }
}

void PulseOutputQueue::HandBackWritten()
{
    while (!m_written.empty())
    {
        Buffer* buffer = m_written.front();
        m_written.pop_front();
        m_callback(buffer);
    }
}

}  // namespace klplatform
