/*
 * Keeps the buffers of an output queue and their playing order, and turns a taken buffer into
 * scaled samples and level readings. The owner allocates a buffer, fills it and enqueues it; the
 * subclass hears of it through OnEnqueued, takes it with TakeNext and passes it to Play. Volume,
 * metering, chosen device and both buffer containers share one mutex. That mutex is not recursive,
 * so the hooks run after it is released, and Play must be entered without it.
 */
#include "platform/audio/BufferedOutputQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioHardware.h"

namespace klplatform
{

namespace
{

// A buffer larger than this is refused: a minute of 16-bit stereo at 48 kHz.
constexpr std::uint32_t kMaxOutputBufferBytes = 60u * 48000 * 4;

}  // namespace

BufferedOutputQueue::BufferedOutputQueue(const Format& format, OutputCallback callback)
    : m_format(format), m_callback(std::move(callback))
{
}

int BufferedOutputQueue::SetCurrentDevice(const std::string& uid)
{
    const AudioHardware& hardware = Hardware();
    // An unknown UID becomes id 0, which no device carries, so it ends as an invalid device just
    // like a device with no output streams.
    const auto device = hardware.Device(hardware.DeviceForUid(uid));
    if (!device || device->outputStreams == 0)
    {
        return kStatusInvalidDevice;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_device = uid;
    }
    // Outside the lock, so that an override may call CurrentDevice or lock m_mutex itself.
    OnDeviceChosen(uid);
    return 0;
}

int BufferedOutputQueue::EnableLevelMetering(bool enable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_metering = enable;
    // Gives m_levels the one entry per channel that Play indexes, and drops the readings of an
    // earlier metering period.
    m_levels.assign(m_format.channels, ChannelLevel{});
    return 0;
}

int BufferedOutputQueue::GetLevelMeter(std::vector<ChannelLevel>& levels) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_metering)
    {
        return kStatusInvalidParameter;
    }
    levels = m_levels;
    return 0;
}

int BufferedOutputQueue::AllocateBuffer(std::uint32_t bytes, Buffer*& buffer)
{
    if (bytes == 0 || bytes > kMaxOutputBufferBytes)
    {
        return kStatusInvalidParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A list never moves its elements, so the pointer given out here stays good while further
    // buffers are added.
    m_buffers.push_back(Buffer{std::vector<std::uint8_t>(bytes), 0});
    buffer = &m_buffers.back();
    return 0;
}

int BufferedOutputQueue::Enqueue(Buffer* buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The address is looked up before anything is read through it: a null or foreign pointer
        // is refused without being dereferenced by the size check.
        const bool ours = std::any_of(m_buffers.begin(), m_buffers.end(),
                                      [&](const Buffer& b) { return &b == buffer; });
        if (!ours || buffer->byteSize > buffer->data.size())
        {
            return kStatusInvalidBuffer;
        }
        m_enqueued.push_back(buffer);
    }
    OnEnqueued();
    return 0;
}

int BufferedOutputQueue::SetVolume(float volume)
{
    // Written as a negation so that NaN, which fails both comparisons, is refused too. Play relies
    // on this range when it scales integers.
    if (!(volume >= 0 && volume <= 1))
    {
        return kStatusInvalidParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volume = volume;
    return 0;
}

std::string BufferedOutputQueue::CurrentDevice() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_device;
}

float BufferedOutputQueue::Volume() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_volume;
}

std::size_t BufferedOutputQueue::EnqueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enqueued.size();
}

std::size_t BufferedOutputQueue::AllocatedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffers.size();
}

// Does not lock: the caller holds m_mutex. The buffer only leaves the playing order; its memory
// stays in m_buffers and it can be enqueued again.
OutputQueue::Buffer* BufferedOutputQueue::TakeNext()
{
    if (m_enqueued.empty())
    {
        return nullptr;
    }
    Buffer* buffer = m_enqueued.front();
    m_enqueued.pop_front();
    return buffer;
}

void BufferedOutputQueue::Play(const Buffer& buffer, std::vector<float>* played,
                               std::vector<std::uint8_t>* scaled)
{
    const std::uint32_t sampleBytes = m_format.bitsPerChannel / 8;
    // Whole frames only: a partial frame at the end would shift the channels
    // of what follows.
    const std::size_t frames = buffer.byteSize / sampleBytes / m_format.channels;
    // For example, 10 bytes of 16-bit stereo give 10 / 2 / 2 = 2 frames and 4 samples; the last 2
    // bytes are not played.
    const std::size_t samples = frames * m_format.channels;
    if (played)
    {
        played->clear();
        played->reserve(samples);
    }
    if (scaled)
    {
        scaled->resize(samples * sampleBytes);
    }
    // Held for the whole loop, so one volume applies to the whole buffer and a SetVolume made
    // meanwhile takes effect with the next one.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<double> squares(m_format.channels, 0.0);
    std::vector<float> peaks(m_format.channels, 0.0F);
    for (std::size_t i = 0; i < samples; ++i)
    {
        float value = 0;
        if (sampleBytes == 2)
        {
            std::int16_t sample = 0;
            std::memcpy(&sample, buffer.data.data() + 2 * i, 2);
            // Full scale is 32768, so -32768 becomes -1.0, and 16384 at volume 0.5 becomes 0.25.
            // The value is taken before the sample is overwritten below.
            value = sample / 32768.0F * m_volume;
            if (scaled)
            {
                sample = static_cast<std::int16_t>(std::lround(sample * m_volume));
                std::memcpy(scaled->data() + 2 * i, &sample, 2);
            }
        }
        else
        {
            std::int32_t sample = 0;
            std::memcpy(&sample, buffer.data.data() + 4 * i, 4);
            value = static_cast<float>(sample / 2147483648.0) * m_volume;
            if (scaled)
            {
                // The product is formed in double, which holds every 32-bit integer exactly. In
                // float, 2147483647 would round up to 2147483648 and no longer fit the cast.
                sample =
                    static_cast<std::int32_t>(std::llround(static_cast<double>(sample) * m_volume));
                std::memcpy(scaled->data() + 4 * i, &sample, 4);
            }
        }
        if (played)
        {
            played->push_back(value);
        }
        // Samples are interleaved, so the index modulo the channel count names the channel: in
        // stereo, samples 0, 2 and 4 belong to channel 0.
        squares[i % m_format.channels] += double(value) * value;
        peaks[i % m_format.channels] = std::max(peaks[i % m_format.channels], std::fabs(value));
    }
    if (m_metering)
    {
        for (std::uint32_t c = 0; c < m_format.channels; ++c)
        {
            // The average is the root mean square on a linear scale: samples 0.5 and -0.5 give
            // 0.5. A buffer without a whole frame reads as 0 instead of dividing by zero.
            m_levels[c].averagePower =
                frames ? static_cast<float>(std::sqrt(squares[c] / frames)) : 0.0F;
            m_levels[c].peakPower = peaks[c];
        }
    }
}

}  // namespace klplatform
