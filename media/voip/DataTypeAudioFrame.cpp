#include "media/voip/DataTypeAudioFrame.h"

#include <cmath>
#include <limits>

namespace klmultimedia
{

void DataTypeAudioFrame::SetSampleRate(std::uint32_t rate)
{
    m_sampleRate = rate;
    RecomputeSamplesPerFrame();
}

void DataTypeAudioFrame::SetFrameDuration(double milliseconds)
{
    m_frameDuration = milliseconds;
    RecomputeSamplesPerFrame();
}

void DataTypeAudioFrame::SetSamplesAndRate(std::uint32_t samples, std::uint32_t rate)
{
    m_samplesPerFrame = samples;
    m_sampleRate = rate;
    m_frameDuration = rate == 0 ? 0.0 : static_cast<double>(samples * 1000u / rate);
}

DataTypeAudioFramePCM DataTypeAudioFramePCM::Create(const AudioDeviceFormat& format,
                                                    double frameDuration)
{
    DataTypeAudioFramePCM description;
    description.SetFrameDuration(frameDuration);
    description.SetSampleRate(format.sampleRate);
    description.SetBytesPerSample(format.bitsPerSample / 8);
    description.SetChannels(format.channels);
    return description;
}

AudioDeviceFormat DataTypeAudioFramePCM::GetDeviceFormat() const
{
    return AudioDeviceFormat(GetSampleRate(), GetBytesPerSample() * 8, GetChannels());
}

void DataTypeAudioFrame::RecomputeSamplesPerFrame()
{
    m_samplesPerFrame = 0;
    if (m_sampleRate != 0 && std::fabs(m_frameDuration) >= std::numeric_limits<double>::epsilon())
    {
        // The product's low 32 bits, as the partners compute it.
        const auto product = static_cast<std::int64_t>(m_sampleRate * m_frameDuration);
        m_samplesPerFrame = static_cast<std::uint32_t>(product) / 1000u;
    }
}

}  // namespace klmultimedia
