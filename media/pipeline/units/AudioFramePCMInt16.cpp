#include "media/pipeline/units/AudioFramePCMInt16.h"

#include "core/errors/CException.h"
#include "media/pipeline/units/SampleBuffer.h"

namespace klmultimedia
{

namespace
{
constexpr const char* kNotImplemented = "The method or operation is not implemented.";
}

AudioFramePCMInt16::AudioFramePCMInt16(const DataTypeAudioFramePCM& format)
    : m_format(format),
      m_sampleCount(static_cast<std::int32_t>(format.GetSamplesPerFrame() * format.GetChannels())),
      m_samples(AllocateSamples(m_sampleCount))
{
}

MultimediaPipeline::Data* AudioFramePCMInt16::Clone() const
{
    throw klhelper::CException(kNotImplemented);
}

MultimediaPipeline::Data* AudioFramePCMInt16::CreateEmpty() const
{
    throw klhelper::CException(kNotImplemented);
}

}  // namespace klmultimedia
