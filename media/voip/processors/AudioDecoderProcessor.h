#pragma once

#include <cstdint>
#include <memory>

#include "media/pipeline/stages/IFilter.h"

namespace klmultimedia
{

class IAudioCodec;

// Decodes one participant's encoded voice frames into one-channel PCM frames
// of a fixed size, behind its jitter buffer. An encoded frame that carries
// data is decoded (with the codec's loss flag when it stands in for the
// frame before it) and keeps its time; a frame that stands for a missing
// one is concealed by the codec and stamped now. Both come out as frames
// that carry data, numbered as the input. Whatever the codec does not fill
// stays silent. Sender-status units pass unchanged; any other unit gives a
// silent frame.
//
// One pipeline stage, one thread at a time (the codec has no lock).
class AudioDecoderProcessor : public MultimediaPipeline::IProcessor
{
public:
    // `samplesPerFrame`: the samples of one decoded frame; the sample rate
    // is the codec's.
    AudioDecoderProcessor(std::shared_ptr<IAudioCodec> codec, std::uint32_t samplesPerFrame);

    MultimediaPipeline::DataPtr Process(const MultimediaPipeline::DataPtr& unit) override;
    void Reset() override {}

private:
    std::shared_ptr<IAudioCodec> m_codec;
    std::uint32_t m_samplesPerFrame;
    std::uint32_t m_sampleRate;
};

}  // namespace klmultimedia
