#pragma once

#include <cstdint>
#include <memory>

#include "media/audio/capture/OpusInitData.h"
#include "media/pipeline/stages/IFilter.h"

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{

class DataTypeAudioFramePCM;
class PipelineFactory;

// The encoder chain of one voice protocol version, behind the voice sender's
// audio processing: frames go into the returned input filter, encoded
// frames (and the control units, in order) leave from the output filter's
// output, which the caller connects. The chain runs in the pushing thread.
class IVoiceSenderEncodingPipeline
{
public:
    enum Version : std::int32_t
    {
        VersionV1 = 1,  // Speex, several frames a packet
        VersionV3 = 2,  // Opus
    };

    virtual ~IVoiceSenderEncodingPipeline() = default;

    // Builds the chain of `version`; `initCommand` receives the codec's
    // description. An unknown version returns none and leaves both
    // out-parameters as they were.
    static std::shared_ptr<MultimediaPipeline::IFilter> Create(
        std::int32_t version, const DataTypeAudioFramePCM& format,
        std::shared_ptr<MultimediaPipeline::IFilter>& outputFilter,
        const std::shared_ptr<PipelineFactory>& factory,
        std::shared_ptr<klhelper::BCommand>& initCommand);

    // Returns the input filter and stores the last one in `outputFilter`.
    virtual std::shared_ptr<MultimediaPipeline::IFilter> Build(
        const DataTypeAudioFramePCM& format,
        std::shared_ptr<MultimediaPipeline::IFilter>& outputFilter,
        const std::shared_ptr<PipelineFactory>& factory,
        std::shared_ptr<klhelper::BCommand>& initCommand) = 0;
};

// Speex: "MultiMedia\AudioSpxFpp" frames (4 by default) merged into one
// unit, then over a synchronous pipe into the encoder. Format and factory
// are not used.
class VoiceSenderV1EncodingPipeline : public IVoiceSenderEncodingPipeline
{
public:
    std::shared_ptr<MultimediaPipeline::IFilter> Build(
        const DataTypeAudioFramePCM& format,
        std::shared_ptr<MultimediaPipeline::IFilter>& outputFilter,
        const std::shared_ptr<PipelineFactory>& factory,
        std::shared_ptr<klhelper::BCommand>& initCommand) override;
};

// Opus, one 20-ms frame a packet, voice mode with in-band error correction
// for 20 % loss; input and output are one filter. The factory is not used.
class VoiceSenderV3EncodingPipeline : public IVoiceSenderEncodingPipeline
{
public:
    std::shared_ptr<MultimediaPipeline::IFilter> Build(
        const DataTypeAudioFramePCM& format,
        std::shared_ptr<MultimediaPipeline::IFilter>& outputFilter,
        const std::shared_ptr<PipelineFactory>& factory,
        std::shared_ptr<klhelper::BCommand>& initCommand) override;

    // The Opus encoder's parameters for frames of `format`, with the bit
    // rate of "MultiMedia\AudioCodecMaxBitrate".
    static OpusInitData MakeOpusInitData(const DataTypeAudioFramePCM& format);
};

}  // namespace klmultimedia
