/*
 * Records what the default sink plays and hands it out in blocks of fixed size with timestamps.
 * OnCaptured runs on the main loop's thread and appends to `m_samples`; Read takes blocks from its
 * front on the reader's thread. `m_mutex` guards the samples together with `m_clock`, which must
 * be told of every frame that enters or leaves. Start and Stop change the stream under the main
 * loop's lock and may take `m_mutex` inside it, not the reverse.
 */
#include "platform/audio/pulse/PulseComputerSound.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <string>

#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/audio/pulse/PulseLoopLock.h"
#include "platform/audio/pulse/PulseStreamWait.h"

namespace klplatform
{

namespace
{

// The server's name for the monitor of whichever sink is the default.
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
// Multiplied before dividing: the arithmetic is in whole numbers, and frames over rate alone would
// be 0 for a block shorter than a second.
constexpr std::chrono::microseconds kComputerSoundBlockDuration(1000000 *
                                                                ComputerSoundSource::kBlockFrames /
                                                                ComputerSoundSource::kSampleRate);
// At most this much sound waits for a reader: a reader that stalls loses the
// oldest, never the newest.
constexpr std::size_t kComputerSoundMaxBlocks = 50;

std::int64_t PulseSteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PulseComputerSound::PulseComputerSound(PulseAudioHardware& hardware) : m_hardware(hardware) {}

PulseComputerSound::~PulseComputerSound()
{
    Stop();
}

bool PulseComputerSound::Start(std::uint32_t channels)
{
    if (channels != 1 && channels != 2)
    {
        return false;
    }
    auto* loop = m_hardware.MainLoop();
    PulseLoopLock lock(loop);
    // A second Start replaces the stream instead of leaking the first one.
    StopLocked();
    const pa_sample_spec format = {PA_SAMPLE_S16LE, kSampleRate,
                                   static_cast<std::uint8_t>(channels)};
    m_stream = pa_stream_new(m_hardware.Context(), "Computer sound", &format, nullptr);
    if (!m_stream)
    {
        return false;
    }
    {
        // Samples and clock start over together, since the clock's position means the front of
        // `m_samples`.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_channels = channels;
        m_samples.clear();
        m_clock.Reset();
    }
    pa_stream_set_read_callback(m_stream, &PulseComputerSound::OnCaptured, this);
    pa_stream_set_state_callback(m_stream, &PulseComputerSound::OnStreamState, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // In bytes, one block per fragment, so that the server delivers about as often as Read wants a
    // block.
    attributes.fragsize = kBlockFrames * channels * sizeof(std::int16_t);
    if (pa_stream_connect_record(m_stream, kDefaultMonitor, &attributes, PA_STREAM_ADJUST_LATENCY) <
        0)
    {
        StopLocked();
        return false;
    }
    if (!AwaitStreamsReady(m_hardware, {m_stream}, "The computer's sound cannot be captured"))
    {
        StopLocked();
        return false;
    }
    m_running = true;
    return true;
}

void PulseComputerSound::Stop()
{
    {
        PulseLoopLock lock(m_hardware.MainLoop());
        StopLocked();
    }
    m_arrived.notify_all();
}

void PulseComputerSound::StopLocked()
{
    m_running = false;
    if (m_stream)
    {
        // Cleared first, because the disconnect changes the stream's state and the callbacks hold
        // a plain pointer to this object. With the loop's lock held, none is running now.
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
}

bool PulseComputerSound::IsRunning() const
{
    return m_running;
}

ComputerSoundSource::ReadResult PulseComputerSound::Read(Block& block)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::size_t wanted = kBlockFrames * m_channels;
    // Waits for one block's duration at most. A source that is not running returns at once, and a
    // partial block stays queued for the next call.
    if (!m_arrived.wait_for(lock, kComputerSoundBlockDuration,
                            [&]
                            { return !m_running || (wanted > 0 && m_samples.size() >= wanted); }) ||
        !m_running)
    {
        return ReadResult::Nothing;
    }
    block.samples.assign(m_samples.begin(),
                         m_samples.begin() + static_cast<std::ptrdiff_t>(wanted));
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(wanted));
    // Stamped before the clock advances: the time belongs to the block's first frame, and
    // afterwards the clock stands at the next block.
    block.timestampMicroseconds = m_clock.StampFront();
    m_clock.Advance(kBlockFrames);
    return ReadResult::Audio;
}

void PulseComputerSound::OnCaptured(pa_stream* stream, std::size_t, void* self)
{
    auto* source = static_cast<PulseComputerSound*>(self);
    const void* data = nullptr;
    std::size_t bytes = 0;
    bool arrived = false;
    // Takes all that is ready, locking once per fragment so that a reader can get in between.
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 &&
           bytes > 0)
    {
        std::lock_guard<std::mutex> lock(source->m_mutex);
        const std::size_t count = bytes / sizeof(std::int16_t);
        if (data)
        {
            const auto* first = static_cast<const std::int16_t*>(data);
            source->m_samples.insert(source->m_samples.end(), first, first + count);
        }
        else
        {
            // No data but a length means a gap in the recording. It is filled with silence, so
            // that later sound keeps its place in time.
            source->m_samples.insert(source->m_samples.end(), count, 0);
        }
        // Only after the copy: `data` points into libpulse's buffer, which this call gives back.
        pa_stream_drop(stream);
        const std::size_t limit = kComputerSoundMaxBlocks * kBlockFrames * source->m_channels;
        if (source->m_samples.size() > limit)
        {
            const std::size_t dropped = source->m_samples.size() - limit;
            source->m_samples.erase(
                source->m_samples.begin(),
                source->m_samples.begin() + static_cast<std::ptrdiff_t>(dropped));
            // The clock counts frames, not samples: 1000 stereo samples dropped move it by 500.
            source->m_clock.Advance(static_cast<std::int64_t>(dropped / source->m_channels));
        }
        // Told after the trimming, so that the count matches what is really queued.
        source->m_clock.Arrived(
            PulseSteadyMicroseconds(),
            static_cast<std::int64_t>(source->m_samples.size() / source->m_channels));
        arrived = true;
    }
    if (arrived)
    {
        source->m_arrived.notify_all();
    }
}

void PulseComputerSound::OnStreamState(pa_stream*, void* self)
{
    auto* source = static_cast<PulseComputerSound*>(self);
    pa_threaded_mainloop_signal(source->m_hardware.MainLoop(), 0);
}

}  // namespace klplatform
