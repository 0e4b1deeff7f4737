/*
 * Implements copying and payload sharing for encoded frames; Clone relies on CopyFrom, and the
 * SetPayload forms end in the one taking a shared pointer.
 */
#include "media/voip/AudioFrameEncoded.h"

#include <algorithm>

namespace klmultimedia
{

MultimediaPipeline::Data* AudioFrameEncoded::Clone() const
{
    auto* clone = new AudioFrameEncoded;
    clone->CopyFrom(*this);
    return clone;
}

MultimediaPipeline::Data* AudioFrameEncoded::CreateEmpty() const
{
    auto* empty = new AudioFrameEncoded;
    empty->m_format = m_format;
    return empty;
}

void AudioFrameEncoded::CopyFrom(const MultimediaPipeline::Data& other)
{
    AudioFrame::CopyFrom(other);
    const auto* frame = dynamic_cast<const AudioFrameEncoded*>(&other);
    // With a source of another type, the payload held here stays.
    if (frame == nullptr)
    {
        return;
    }
    // Filled before the members change, so copying a frame onto itself works.
    std::shared_ptr<std::uint8_t[]> copy;
    if (frame->m_payload && frame->m_payloadLength > 0)
    {
        copy.reset(new std::uint8_t[frame->m_payloadLength]);
        std::copy_n(frame->m_payload.get(), frame->m_payloadLength, copy.get());
    }
    // Must precede the move, which empties `copy`. A null or zero-length payload becomes length 0
    // with a null pointer.
    m_payloadLength = copy ? frame->m_payloadLength : 0;
    m_payload = std::move(copy);
}

void AudioFrameEncoded::SetPayload(std::uint32_t length, Bytes bytes)
{
    m_payloadLength = length;
    m_payload = std::move(bytes);
}

void AudioFrameEncoded::SetPayload(const klhelper::ByteArrayTuple& bytes)
{
    // The tuple's ownership, read-only.
    SetPayload(bytes.Length(), Bytes(bytes.data, bytes.Data()));
}

void AudioFrameEncoded::SetPayload(const klhelper::ByteArray& bytes)
{
    SetPayload(bytes.AsTuple());
}

}  // namespace klmultimedia
