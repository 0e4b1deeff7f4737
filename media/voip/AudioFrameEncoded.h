#pragma once

#include <cstdint>
#include <memory>

#include "core/bytes/ByteArray.h"
#include "core/bytes/ByteArrayTuple.h"
#include "media/voip/AudioFrame.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace klmultimedia
{

// The codec bytes of one encoded frame or packet. The payload is shared,
// never copied, between the command it came in, the frame and the decoder;
// only Clone and CopyFrom copy the bytes (into a buffer of their own).
// Neither copies the format: a clone has the default one. The default frame
// is empty, a placeholder for a missing packet.
class AudioFrameEncoded : public AudioFrame
{
public:
    using Bytes = std::shared_ptr<const std::uint8_t[]>;

    const MultimediaPipeline::DataType& GetDataType() const override { return m_format; }
    DataTypeAudioFrameEncoded& GetFormat() { return m_format; }
    int GetKind() const override { return MultimediaPipeline::DataKindEncodedAudioFrame; }
    MultimediaPipeline::Data* Clone() const override;
    // A frame of the same format without payload.
    MultimediaPipeline::Data* CreateEmpty() const override;
    void CopyFrom(const MultimediaPipeline::Data& other) override;

    std::uint32_t GetPayloadLength() const { return m_payloadLength; }
    const Bytes& GetPayload() const { return m_payload; }
    // Each form shares the given bytes, copying nothing.
    void SetPayload(std::uint32_t length, Bytes bytes);
    void SetPayload(const klhelper::ByteArrayTuple& bytes);
    void SetPayload(const klhelper::ByteArray& bytes);

private:
    std::uint32_t m_payloadLength = 0;
    Bytes m_payload;
    DataTypeAudioFrameEncoded m_format;
};

}  // namespace klmultimedia
