#include "platform/audio/pulse/PulseOutputQueue.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/audio/pulse/PulseLoopLock.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{

namespace
{

// As the stand-in queue: a minute of 16-bit stereo at 48 kHz is the largest buffer.
constexpr std::uint32_t kPulseMaxOutputBufferBytes = 60u * 48000 * 4;
// The sound the server holds ahead: three buffers of 20 ms.
constexpr std::uint32_t kPulseQueueAheadMilliseconds = 60;

}  // namespace

PulseOutputQueue::PulseOutputQueue(PulseAudioHardware& hardware, const Format& format,
                                   OutputCallback callback)
    : m_hardware(hardware), m_format(format), m_callback(std::move(callback))
{
}

PulseOutputQueue::~PulseOutputQueue()
{
    Stop(true);
}

int PulseOutputQueue::SetCurrentDevice(const std::string& uid)
{
    const auto device = m_hardware.Device(m_hardware.DeviceForUid(uid));
    if (!device || device->outputStreams == 0)
    {
        return kStatusInvalidDevice;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_device = uid;
    }
    PulseLoopLock loop(m_hardware.MainLoop());
    if (m_stream)
    {
        if (auto* operation = pa_context_move_sink_input_by_name(
                m_hardware.Context(), pa_stream_get_index(m_stream), uid.c_str(), nullptr, nullptr))
        {
            pa_operation_unref(operation);
        }
    }
    return 0;
}

int PulseOutputQueue::EnableLevelMetering(bool enable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_metering = enable;
    m_levels.assign(m_format.channels, ChannelLevel{});
    return 0;
}

int PulseOutputQueue::GetLevelMeter(std::vector<ChannelLevel>& levels) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_metering)
    {
        return kStatusInvalidParameter;
    }
    levels = m_levels;
    return 0;
}

int PulseOutputQueue::AllocateBuffer(std::uint32_t bytes, Buffer*& buffer)
{
    if (bytes == 0 || bytes > kPulseMaxOutputBufferBytes)
    {
        return kStatusInvalidParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buffers.push_back(Buffer{std::vector<std::uint8_t>(bytes), 0});
    buffer = &m_buffers.back();
    return 0;
}

int PulseOutputQueue::Enqueue(Buffer* buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool ours = std::any_of(m_buffers.begin(), m_buffers.end(),
                                      [&](const Buffer& b) { return &b == buffer; });
        if (!ours || buffer->byteSize > buffer->data.size())
        {
            return kStatusInvalidBuffer;
        }
        m_enqueued.push_back(buffer);
    }
    // The server may have asked for sound while the queue held none.
    PulseLoopLock loop(m_hardware.MainLoop());
    if (m_running)
    {
        Feed(0);
    }
    return 0;
}

int PulseOutputQueue::SetVolume(float volume)
{
    if (!(volume >= 0 && volume <= 1))
    {
        return kStatusInvalidParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volume = volume;
    return 0;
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
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(
        pa_usec_to_bytes(kPulseQueueAheadMilliseconds * PA_USEC_PER_MSEC, &spec));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    std::string device;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        device = m_device;
    }
    if (pa_stream_connect_playback(m_stream, device.empty() ? nullptr : device.c_str(), &attributes,
                                   PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
    {
        ReleaseStream();
        return kStatusInvalidDevice;
    }
    if (!pa_threaded_mainloop_in_thread(loop))
    {
        for (;;)
        {
            const auto state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
            {
                break;
            }
            if (!PA_STREAM_IS_GOOD(state))
            {
                WriteDesktopLog(DesktopLogLevel::Warning,
                                std::string("The sound cannot be played: ") +
                                    pa_strerror(pa_context_errno(m_hardware.Context())));
                ReleaseStream();
                return kStatusInvalidDevice;
            }
            pa_threaded_mainloop_wait(loop);
        }
    }
    m_running = true;
    Feed(0);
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
        // buffer would never let it end).
        std::size_t enqueued = 0;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            enqueued = m_enqueued.size();
        }
        Feed(enqueued);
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
    }
    m_running = false;
    ReleaseStream();
    return 0;
}

void PulseOutputQueue::ReleaseStream()
{
    if (!m_stream)
    {
        return;
    }
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseOutputQueue::OnWritable(pa_stream*, std::size_t, void* self)
{
    static_cast<PulseOutputQueue*>(self)->Feed(0);
}

void PulseOutputQueue::OnStreamState(pa_stream*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseOutputQueue*>(self)->m_hardware.MainLoop(), 0);
}

void PulseOutputQueue::Feed(std::size_t atLeast)
{
    for (; m_running && m_stream && (atLeast > 0 || pa_stream_writable_size(m_stream) > 0);
         atLeast = atLeast > 0 ? atLeast - 1 : 0)
    {
        Buffer* buffer = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_enqueued.empty())
            {
                return;
            }
            buffer = m_enqueued.front();
            m_enqueued.pop_front();
        }
        WriteBuffer(*buffer);
        // Copied to the server: the owner refills it while that plays.
        m_callback(buffer);
    }
}

void PulseOutputQueue::WriteBuffer(Buffer& buffer)
{
    const std::uint32_t sampleBytes = m_format.bitsPerChannel / 8;
    const std::size_t samples = buffer.byteSize / sampleBytes;
    std::vector<std::uint8_t> scaled(buffer.data.begin(), buffer.data.begin() + buffer.byteSize);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<double> squares(m_format.channels, 0.0);
    std::vector<float> peaks(m_format.channels, 0.0F);
    for (std::size_t i = 0; i < samples; ++i)
    {
        float value = 0;
        if (sampleBytes == 2)
        {
            std::int16_t sample = 0;
            std::memcpy(&sample, scaled.data() + 2 * i, 2);
            value = sample / 32768.0F * m_volume;
            sample = static_cast<std::int16_t>(std::lround(sample * m_volume));
            std::memcpy(scaled.data() + 2 * i, &sample, 2);
        }
        else
        {
            std::int32_t sample = 0;
            std::memcpy(&sample, scaled.data() + 4 * i, 4);
            value = static_cast<float>(sample / 2147483648.0) * m_volume;
            sample =
                static_cast<std::int32_t>(std::llround(static_cast<double>(sample) * m_volume));
            std::memcpy(scaled.data() + 4 * i, &sample, 4);
        }
        squares[i % m_format.channels] += double(value) * value;
        peaks[i % m_format.channels] = std::max(peaks[i % m_format.channels], std::fabs(value));
    }
    if (m_metering)
    {
        const std::size_t frames = samples / m_format.channels;
        for (std::uint32_t c = 0; c < m_format.channels; ++c)
        {
            m_levels[c].averagePower =
                frames ? static_cast<float>(std::sqrt(squares[c] / frames)) : 0.0F;
            m_levels[c].peakPower = peaks[c];
        }
    }
    const std::size_t whole = samples / m_format.channels * m_format.channels * sampleBytes;
    if (whole > 0)
    {
        pa_stream_write(m_stream, scaled.data(), whole, nullptr, 0, PA_SEEK_RELATIVE);
    }
}

}  // namespace klplatform
