#include "platform/audio/pulse/PulseVoiceDevice.h"

#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/audio/pulse/PulseLoopLock.h"
#include "platform/audio/pulse/PulseStreamWait.h"
#include "platform/audio/pulse/SinkLatencyShare.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{

namespace
{

// Blocks without a captured one before the watchdog plays on with silence.
// A source that sends nothing at all is rare (the monitor of a sink that
// idles) and waits this long once; a source that is late is common on a busy
// machine, and a cycle on silence in its place would cut a block of silence
// into the voice and play one block too many once the late one came: ten.
constexpr std::uint32_t kVoiceStarvedBlocks = 10;
// A watchdog that fires this much after its time found the main loop held
// up, and what the source sent meanwhile waiting behind it (the loop runs its
// timers before it reads): it looks again a block later, once the loop read.
constexpr pa_usec_t kVoiceWatchdogLateUsec = 5 * PA_USEC_PER_MSEC;

// The playback's length as the server keeps it (which with its latency
// adjusted sets the sink's), and what it holds before it starts, in blocks
// (see Start). What it starts with is also what it keeps: more than that
// after a write is surplus of a hold-up or of the microphone's faster clock,
// which the drift correction drops, or all that follows would be late by it.
constexpr std::uint32_t kVoicePlaybackLengthBlocks = 3;
constexpr std::uint32_t kVoicePlaybackStartBlocks = 2;

constexpr pa_sample_spec kVoiceFormat = {PA_SAMPLE_FLOAT32LE, VoiceDevice::kSampleRate, 1};

// Fragments of one block, so that each block wakes the loop once. The
// playback starts with two blocks queued, so that one block is always ahead
// of the sink and a late wakeup does not run the stream dry (a dry stream
// plays silence and shifts all that follows: measured, one start block made
// every third voice slip mid-word).
pa_buffer_attr VoicePlaybackAttributes(std::uint32_t blockBytes)
{
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = kVoicePlaybackLengthBlocks * blockBytes;
    attributes.prebuf = kVoicePlaybackStartBlocks * blockBytes;
    attributes.minreq = blockBytes;
    return attributes;
}

// The sink's latency that the server sets for a playback with its latency
// adjusted: half of its length less twice the request size (half a block).
pa_usec_t VoiceSinkShareUsec(std::uint32_t blockBytes)
{
    const pa_buffer_attr attributes = VoicePlaybackAttributes(blockBytes);
    return pa_bytes_to_usec((attributes.tlength - 2 * attributes.minreq) / 2, &kVoiceFormat);
}

void ReleaseVoiceStream(pa_stream*& stream)
{
    if (!stream)
    {
        return;
    }
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_started_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

}  // namespace

PulseVoiceDevice::PulseVoiceDevice(PulseAudioHardware& hardware)
    : m_hardware(hardware), m_readyEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!m_readyEvent.IsValid())
    {
        WriteDesktopLog(DesktopLogLevel::Warning,
                        std::string("The voice cannot play samples between its blocks (") +
                            std::strerror(errno) + "): they wait for the next block");
    }
}

PulseVoiceDevice::~PulseVoiceDevice()
{
    PulseLoopLock lock(m_hardware.MainLoop());
    StopLocked();
}

bool PulseVoiceDevice::SetBufferFrameSize(std::uint32_t inputDeviceId, std::uint32_t frames)
{
    const auto device = m_hardware.Device(inputDeviceId);
    if (!device || device->inputStreams == 0 || frames == 0)
    {
        return false;
    }
    PulseLoopLock lock(m_hardware.MainLoop());
    m_bufferFrames = frames;
    return true;
}

bool PulseVoiceDevice::Open(std::uint32_t outputDeviceId, std::uint32_t inputDeviceId,
                            RenderHandler render, InputHandler input)
{
    const auto output = m_hardware.Device(outputDeviceId);
    const auto inputDevice = m_hardware.Device(inputDeviceId);
    if (!output || output->outputStreams == 0 || !inputDevice || inputDevice->inputStreams == 0)
    {
        return false;
    }
    PulseLoopLock lock(m_hardware.MainLoop());
    StopLocked();
    m_sinkName = output->uid;
    m_sourceName = inputDevice->uid;
    m_handlers = std::make_shared<const Handlers>(Handlers{std::move(render), std::move(input)});
    return true;
}

pa_stream* PulseVoiceDevice::MakeStream(const char* name)
{
    pa_stream* stream = pa_stream_new(m_hardware.Context(), name, &kVoiceFormat, nullptr);
    if (stream)
    {
        pa_stream_set_moved_callback(stream, &PulseVoiceDevice::OnMoved, this);
        pa_stream_set_state_callback(stream, &PulseVoiceDevice::OnStreamState, this);
    }
    return stream;
}

bool PulseVoiceDevice::Start()
{
    auto* loop = m_hardware.MainLoop();
    PulseLoopLock lock(loop);
    if (m_running)
    {
        return true;
    }
    if (!m_handlers)
    {
        return false;
    }
    const std::uint32_t blockBytes = m_bufferFrames * sizeof(float);
    m_capture = MakeStream("Voice capture");
    m_playback = MakeStream("Voice playback");
    if (!m_capture || !m_playback)
    {
        StopLocked();
        return false;
    }
    pa_stream_set_read_callback(m_capture, &PulseVoiceDevice::OnCaptured, this);
    pa_stream_set_underflow_callback(m_playback, &PulseVoiceDevice::OnPlaybackDry, this);
    pa_stream_set_started_callback(m_playback, &PulseVoiceDevice::OnPlaybackStarted, this);
    // The capture's fragments are one block, like the playback's requests.
    pa_buffer_attr captureAttributes{};
    captureAttributes.maxlength = static_cast<std::uint32_t>(-1);
    captureAttributes.fragsize = blockBytes;
    pa_buffer_attr playbackAttributes = VoicePlaybackAttributes(blockBytes);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(m_capture, m_sourceName.c_str(), &captureAttributes, flags) < 0 ||
        pa_stream_connect_playback(m_playback, m_sinkName.c_str(), &playbackAttributes, flags,
                                   nullptr, nullptr) < 0)
    {
        StopLocked();
        return false;
    }
    if (!pa_threaded_mainloop_in_thread(loop) &&
        !AwaitStreamsReady(m_hardware, {m_capture, m_playback},
                           "The voice cannot use the sound server"))
    {
        StopLocked();
        return false;
    }
    if (m_readyEvent.IsValid())
    {
        m_readyWatch = pa_threaded_mainloop_get_api(loop)->io_new(
            pa_threaded_mainloop_get_api(loop), m_readyEvent.Get(), PA_IO_EVENT_INPUT,
            &PulseVoiceDevice::OnPlaybackReady, this);
    }
    m_captured.clear();
    m_alignment.Reset();
    m_starving = false;
    m_playbackDry = false;
    m_writtenSinceDry = 0;
    m_drift.Reset(blockBytes, kVoicePlaybackStartBlocks);
    m_running = true;
    ArmWatchdog(kVoiceStarvedBlocks);
    return true;
}

void PulseVoiceDevice::ArmWatchdog(std::uint32_t blocks)
{
    const pa_usec_t due = pa_rtclock_now() + static_cast<pa_usec_t>(blocks) * m_bufferFrames *
                                                 PA_USEC_PER_SEC / VoiceDevice::kSampleRate;
    m_watchdogDue = due;
    m_watchdogDeferred = false;
    if (m_watchdog)
    {
        pa_context_rttime_restart(m_hardware.Context(), m_watchdog, due);
    }
    else
    {
        m_watchdog =
            pa_context_rttime_new(m_hardware.Context(), due, &PulseVoiceDevice::OnStarved, this);
    }
}

void PulseVoiceDevice::OnStarved(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                 void* self)
{
    const auto device = static_cast<PulseVoiceDevice*>(self)->weak_from_this().lock();
    if (!device || !device->m_running)
    {
        return;
    }
    if (!device->m_starving && !device->m_watchdogDeferred &&
        pa_rtclock_now() > device->m_watchdogDue + kVoiceWatchdogLateUsec)
    {
        device->ArmWatchdog(1);
        device->m_watchdogDeferred = true;
        return;
    }
    device->m_starving = true;
    device->m_captured.resize(
        std::max<std::size_t>(device->m_captured.size(), device->m_bufferFrames), 0.0F);
    const auto handlers = device->m_handlers;
    device->Cycle(handlers);
    if (device->m_running)
    {
        device->ArmWatchdog(1);
    }
}

void PulseVoiceDevice::Stop()
{
    PulseLoopLock lock(m_hardware.MainLoop());
    StopLocked();
}

void PulseVoiceDevice::StopLocked()
{
    m_running = false;
    auto* api = pa_threaded_mainloop_get_api(m_hardware.MainLoop());
    if (m_watchdog)
    {
        api->time_free(m_watchdog);
        m_watchdog = nullptr;
    }
    if (m_readyWatch)
    {
        api->io_free(m_readyWatch);
        m_readyWatch = nullptr;
    }
    if (m_fillQuery)
    {
        pa_operation_cancel(m_fillQuery);
        pa_operation_unref(m_fillQuery);
        m_fillQuery = nullptr;
    }
    ReleaseVoiceStream(m_capture);
    ReleaseVoiceStream(m_playback);
    m_captured.clear();
}

void PulseVoiceDevice::Close()
{
    PulseLoopLock lock(m_hardware.MainLoop());
    StopLocked();
    m_handlers.reset();
    m_sinkName.clear();
    m_sourceName.clear();
}

bool PulseVoiceDevice::RenderInput(float* into, std::uint32_t frames)
{
    if (!m_inputBlock || frames > m_inputFrames)
    {
        return false;
    }
    std::copy(m_inputBlock, m_inputBlock + frames, into);
    return true;
}

void PulseVoiceDevice::OnCaptured(pa_stream* stream, std::size_t, void* self)
{
    // The cycle may let go of the device's last owner: it ends after this.
    const auto device = static_cast<PulseVoiceDevice*>(self)->weak_from_this().lock();
    if (!device)
    {
        return;
    }
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (device->m_running && pa_stream_readable_size(stream) > 0 &&
           pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0)
    {
        const std::size_t samples = bytes / sizeof(float);
        if (data)
        {
            const auto* first = static_cast<const float*>(data);
            device->m_captured.insert(device->m_captured.end(), first, first + samples);
        }
        else
        {
            // A hole in the stream (an overrun): silence in its place.
            device->m_captured.insert(device->m_captured.end(), samples, 0.0F);
        }
        pa_stream_drop(stream);
        const std::size_t pad = device->m_alignment.Appended(samples, device->m_captured.size(),
                                                             device->m_bufferFrames);
        device->m_captured.insert(device->m_captured.begin(), pad, 0.0F);
        bool cut = false;
        while (device->m_running && device->m_captured.size() >= device->m_bufferFrames)
        {
            const auto handlers = device->m_handlers;
            device->Cycle(handlers);
            cut = true;
        }
        // Only what waits with nothing more to read shows where the
        // fragments end (after a hold-up several wait at once).
        if (cut && device->m_running && pa_stream_readable_size(stream) == 0)
        {
            auto& waiting = device->m_captured;
            const std::size_t drop =
                device->m_alignment.Cut(waiting.data(), waiting.size(), device->m_bufferFrames);
            waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(drop));
        }
    }
    if (device->m_running)
    {
        device->m_starving = false;
        device->ArmWatchdog(kVoiceStarvedBlocks);
    }
}

void PulseVoiceDevice::OnPlaybackDry(pa_stream*, void* self)
{
    auto* device = static_cast<PulseVoiceDevice*>(self);
    device->m_playbackDry = true;
    device->m_writtenSinceDry = 0;
}

void PulseVoiceDevice::OnPlaybackStarted(pa_stream*, void* self)
{
    static_cast<PulseVoiceDevice*>(self)->m_playbackDry = false;
}

void PulseVoiceDevice::Cycle(const std::shared_ptr<const Handlers>& handlers)
{
    const std::uint32_t frames = m_bufferFrames;
    if (!Render(*handlers, true))
    {
        return;
    }

    std::vector<float> captured(m_captured.begin(), m_captured.begin() + frames);
    m_captured.erase(m_captured.begin(), m_captured.begin() + frames);
    m_inputBlock = captured.data();
    m_inputFrames = frames;
    handlers->input(frames);
    m_inputBlock = nullptr;
    m_inputFrames = 0;
}

void PulseVoiceDevice::PlaybackReady()
{
    // On the loop's thread this is a handler's call (a source that answers
    // at once): the handler's own block takes the samples. From any other
    // thread the loop is woken without its lock, so that it neither wakes to
    // wait for a lock held here nor makes the caller wait for it.
    if (pa_threaded_mainloop_in_thread(m_hardware.MainLoop()) || !m_readyEvent.IsValid())
    {
        return;
    }
    const std::uint64_t one = 1;
    // Full (it never is: the loop reads it at once) or not: the loop wakes.
    [[maybe_unused]] const auto written = ::write(m_readyEvent.Get(), &one, sizeof one);
}

void PulseVoiceDevice::OnPlaybackReady(pa_mainloop_api*, pa_io_event*, int descriptor,
                                       pa_io_event_flags_t, void* self)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(descriptor, &count, sizeof count);
    // The handler may let go of the device's last owner.
    const auto device = static_cast<PulseVoiceDevice*>(self)->weak_from_this().lock();
    if (!device)
    {
        return;
    }
    // Never more than the playback's length at once: a handler that gives a
    // block whenever it is called would otherwise be called for ever.
    for (std::uint32_t block = 0; block < kVoicePlaybackLengthBlocks && device->m_running; ++block)
    {
        const auto handlers = device->m_handlers;
        if (!handlers || !device->Render(*handlers, false))
        {
            return;
        }
    }
}

bool PulseVoiceDevice::Render(const Handlers& handlers, bool request)
{
    const std::uint32_t frames = m_bufferFrames;
    m_renderBlock.assign(frames, 0.0F);
    RenderBlock block;
    block.samples = m_renderBlock.data();
    block.capacityFrames = frames;
    block.request = request;
    handlers.render(block);
    if (!m_running)
    {
        return false;
    }
    const std::uint32_t played = std::min(block.frames, frames);
    if (played > 0)
    {
        Play(played * sizeof(float));
    }
    // A call between the blocks goes on while the handler has more.
    return request || played > 0;
}

void PulseVoiceDevice::Play(std::size_t bytes)
{
    if (!m_playback)
    {
        return;
    }
    // Written whatever the server asked for: a sink that starts behind its
    // clock (a null sink that was idle) asks for nothing for a while, and
    // blocks dropped then would cut the voice into pieces. Not so once the
    // playback ran dry: the blocks the cycles then catch up on were due while
    // the sink played silence, and all of them would make the voice late by
    // as long for good. It takes blocks until it holds what it starts with,
    // and the rest is dropped. What it holds is its length less what the
    // server asks for: a stream that ran dry on a sink that takes more than
    // a block at a time may keep less than a block short of its start
    // blocks, and waits for them (measured: with the next block taken only
    // where the server asked for a block more than that, it never started
    // again).
    if (m_playbackDry)
    {
        // Where the server's figures are not to be had, what was written
        // since it ran dry stands for what it holds.
        const pa_buffer_attr* attributes = pa_stream_get_buffer_attr(m_playback);
        const std::size_t asked = pa_stream_writable_size(m_playback);
        const bool known =
            attributes && asked != static_cast<std::size_t>(-1) && asked <= attributes->tlength;
        const std::size_t held = known ? attributes->tlength - asked : m_writtenSinceDry;
        if (held >=
            static_cast<std::size_t>(kVoicePlaybackStartBlocks) * m_bufferFrames * sizeof(float))
        {
            return;
        }
    }
    if (m_drift.DropBlock(m_renderBlock.data(), bytes / sizeof(float)))
    {
        return;
    }
    pa_stream_write(m_playback, m_renderBlock.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE);
    m_writtenSinceDry += bytes;
    if (m_drift.BlockWritten(m_fillQuery != nullptr))
    {
        m_fillQueryWindow = m_drift.Window();
        m_fillQuery =
            pa_stream_update_timing_info(m_playback, &PulseVoiceDevice::OnPlaybackTiming, this);
    }
}

void PulseVoiceDevice::OnPlaybackTiming(pa_stream* stream, int success, void* self)
{
    auto* device = static_cast<PulseVoiceDevice*>(self);
    if (device->m_fillQuery)
    {
        pa_operation_unref(device->m_fillQuery);
        device->m_fillQuery = nullptr;
    }
    if (!success || stream != device->m_playback || !device->m_running)
    {
        return;
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (!timing || timing->write_index_corrupt || timing->read_index_corrupt || !timing->playing)
    {
        device->m_drift.Answer(device->m_fillQueryWindow, std::nullopt);
        return;
    }
    // What the sink took from the stream plays before the next sample
    // written as much as what the stream holds does: without it, a surplus
    // of a few blocks read half a block short and was as often as not
    // dropped but for one, which then stayed. But only where the server gave
    // the sink the latency that the stream asked of it (its share, half a
    // block): a sink with a latency of its own, counted as surplus, had
    // blocks dropped all along; the stream's own part alone is held to the
    // target then.
    const pa_usec_t sinkUsec =
        CountedSinkMicroseconds(timing->sink_usec, timing->configured_sink_usec,
                                VoiceSinkShareUsec(device->m_bufferFrames * sizeof(float)));
    const auto sinkBytes = static_cast<std::int64_t>(pa_usec_to_bytes(sinkUsec, &kVoiceFormat));
    device->m_drift.Answer(device->m_fillQueryWindow,
                           timing->write_index - timing->read_index + sinkBytes);
}

void PulseVoiceDevice::OnMoved(pa_stream* stream, void* self)
{
    auto* device = static_cast<PulseVoiceDevice*>(self);
    const char* now = pa_stream_get_device_name(stream);
    const bool capture = stream == device->m_capture;
    WriteDesktopLog(DesktopLogLevel::Warning,
                    std::string(capture ? "The microphone " : "The speakers ") +
                        (capture ? device->m_sourceName : device->m_sinkName) +
                        " went away: the voice uses " + (now ? now : "the default") + " now");
    (capture ? device->m_sourceName : device->m_sinkName) = now ? now : "";
    if (capture)
    {
        // The new source's fragments end where its own period does.
        device->m_alignment.Reset();
    }
}

void PulseVoiceDevice::OnStreamState(pa_stream* stream, void* self)
{
    auto* device = static_cast<PulseVoiceDevice*>(self);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED && device->m_running)
    {
        WriteDesktopLog(DesktopLogLevel::Warning,
                        std::string("The voice stream ended: ") +
                            pa_strerror(pa_context_errno(device->m_hardware.Context())));
    }
    pa_threaded_mainloop_signal(device->m_hardware.MainLoop(), 0);
}

}  // namespace klplatform
