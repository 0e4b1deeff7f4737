#pragma once

#include <memory>

#include "media/pipeline/stages/IFilter.h"

namespace klmultimedia
{

class IAudioCodec;

// The encoding stage of a voice sender: each mono PCM frame becomes one
// encoded frame with the source's time stamp; every other unit (sender
// status, control data) passes unchanged, so that it reaches the command
// sender behind the encoder. A frame the codec cannot encode is dropped
// without a message. Runs on the thread of the pipe that drives it; the
// codec is used only from there.
class AudioEncoderProcessor : public MultimediaPipeline::IProcessor
{
public:
    // Without a codec, frames are dropped.
    explicit AudioEncoderProcessor(std::shared_ptr<IAudioCodec> codec);

    MultimediaPipeline::DataPtr Process(const MultimediaPipeline::DataPtr& unit) override;
    void Reset() override {}

    // The output room per input sample: far more than any packet of the
    // codecs needs, so that the size check of a codec never refuses a frame.
    static constexpr int kOutputBytesPerSample = 76;

private:
    std::shared_ptr<IAudioCodec> m_codec;
};

}  // namespace klmultimedia
