#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"

#include <algorithm>

#include "media/pipeline/units/SampleBuffer.h"

namespace klmultimedia
{

AudioFrameMonoPCMInt16::AudioFrameMonoPCMInt16(std::int32_t sampleRate, std::int32_t sampleCount)
    : m_sampleCount(sampleCount), m_samples(AllocateSamples(sampleCount))
{
    m_format.SetSamplesAndRate(static_cast<std::uint32_t>(sampleCount),
                               static_cast<std::uint32_t>(sampleRate));
    m_format.SetChannels(1);
    m_format.SetBytesPerSample(2);
}

AudioFrameMonoPCMInt16::AudioFrameMonoPCMInt16(const DataTypeAudioFramePCM& format)
    : m_sampleCount(static_cast<std::int32_t>(format.GetSamplesPerFrame())),
      m_samples(AllocateSamples(m_sampleCount)),
      m_format(format)
{
}

MultimediaPipeline::Data* AudioFrameMonoPCMInt16::Clone() const
{
    auto* clone =
        new AudioFrameMonoPCMInt16(static_cast<std::int32_t>(GetSampleRate()), m_sampleCount);
    clone->CopyFrom(*this);
    return clone;
}

MultimediaPipeline::Data* AudioFrameMonoPCMInt16::CreateEmpty() const
{
    auto* empty =
        new AudioFrameMonoPCMInt16(static_cast<std::int32_t>(GetSampleRate()),
                                   static_cast<std::int32_t>(m_format.GetSamplesPerFrame()));
    empty->m_format = m_format;
    return empty;
}

void AudioFrameMonoPCMInt16::CopyFrom(const MultimediaPipeline::Data& other)
{
    AudioFrame::CopyFrom(other);
    const auto* frame = dynamic_cast<const AudioFrameMonoPCMInt16*>(&other);
    const std::int32_t copied = frame ? std::min(m_sampleCount, frame->m_sampleCount) : 0;
    if (copied > 0)
    {
        std::copy_n(frame->m_samples.get(), copied, m_samples.get());
    }
    std::fill(m_samples.get() + std::max(copied, 0), m_samples.get() + m_sampleCount,
              std::int16_t{0});
}

}  // namespace klmultimedia
