/*
 * Couples a sample ring with its rate, channel count and newest sample's time, and passes itself
 * as the destination to its own converter when another buffer is to be converted into it.
 */
#include "media/voip/resampling/ResamplingAudioBuffer.h"

#include <algorithm>

namespace klmultimedia
{

ResamplingAudioBuffer::ResamplingAudioBuffer(std::uint32_t channels, std::uint32_t sampleRate)
    : m_ring(channels * sampleRate / 4),
      m_converter(sampleRate, channels),
      m_sampleRate(sampleRate),
      m_channels(channels)
{
}

std::uint32_t ResamplingAudioBuffer::Read(std::int16_t* destination, std::uint32_t count)
{
    const std::uint32_t taken = std::min(count, m_ring.Buffered());
    m_ring.Read(destination, taken);
    return taken;
}

void ResamplingAudioBuffer::Write(const std::int16_t* samples, std::uint32_t count)
{
    m_ring.Write(samples, count);
}

void ResamplingAudioBuffer::WriteTimed(const std::int16_t* samples, std::uint32_t count,
                                       std::int64_t milliseconds)
{
    // Only this method moves the time; a plain Write, which the converter also uses, leaves it as
    // it was.
    Write(samples, count);
    m_newestTimeStamp = milliseconds;
}

std::int64_t ResamplingAudioBuffer::GetTimestampBefore(std::uint32_t samplesBack) const
{
    // 48-kHz stereo gives 96, so 960 samples back is 10 ms earlier, and 95 back still has the
    // newest sample's time.
    const std::uint32_t samplesPerMillisecond = m_channels * m_sampleRate / 1000;
    if (samplesPerMillisecond == 0)
    {
        return m_newestTimeStamp;
    }
    return m_newestTimeStamp - static_cast<std::int64_t>(samplesBack / samplesPerMillisecond);
}

std::uint32_t ResamplingAudioBuffer::ConvertFrom(ResamplingAudioBuffer& input)
{
    return m_converter.Convert(input, *this);
}

}  // namespace klmultimedia
