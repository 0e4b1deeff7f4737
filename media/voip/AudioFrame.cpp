/*
 * Copies a unit's base data and, if the source is an audio frame too, its gain and loss flag.
 */
#include "media/voip/AudioFrame.h"

namespace klmultimedia
{

void AudioFrame::CopyFrom(const MultimediaPipeline::Data& other)
{
    MultimediaPipeline::Data::CopyFrom(other);
    if (const auto* frame = dynamic_cast<const AudioFrame*>(&other))
    {
        m_gain = frame->m_gain;
        m_lossFlag = frame->m_lossFlag;
    }
}

}  // namespace klmultimedia
