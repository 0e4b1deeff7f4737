#pragma once

#include <cstdint>
#include <memory>

#include "media/pipeline/stages/IFilter.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace klmultimedia
{

class IAudioCodec;

// Decodes the packets of a remote-audio stream into PCM frames. A packet is
// the partner's frame container (media/voip/CEncodedAudioData.h): each of
// its frames is decoded into the next codec frame of the PCM frame, which
// holds one packet's worth of samples. The partner states the frame count;
// frames beyond what the PCM frame holds are not decoded (logged once), and
// a frame that does not decode, like the part no frame reached, stays
// silent. A packet that stands in for a lost one (its loss flag set) is
// decoded with the codec's loss flag, so that a codec with redundancy
// rebuilds the frame before it. An encoded frame without payload (a missing
// packet) gives a silent frame stamped now. Other units pass unchanged.
//
// One pipeline stage, one thread at a time (the codec has no lock).
class RemoteAudioDecoderProcessor : public MultimediaPipeline::IProcessor
{
public:
    // `packetSamples`: samples per channel of one decoded packet.
    RemoteAudioDecoderProcessor(std::shared_ptr<IAudioCodec> codec, std::uint32_t packetSamples);

    MultimediaPipeline::DataPtr Process(const MultimediaPipeline::DataPtr& unit) override;
    void Reset() override {}

    const DataTypeAudioFramePCM& GetOutputFormat() const { return m_outputFormat; }

private:
    std::shared_ptr<IAudioCodec> m_codec;
    DataTypeAudioFramePCM m_outputFormat;
    bool m_surplusLogged = false;
};

}  // namespace klmultimedia
