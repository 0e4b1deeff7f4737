/*
 * Packs encoded audio frames into one packet and reads them back. A packet is a 16-bit
 * little-endian frame count, then each frame behind its own 16-bit length. AddFrame counts in a
 * member only; GetBuffer stores the count in the first two bytes. Reading uses either the own
 * buffer or attached bytes, which are not copied and must stay alive meanwhile.
 */
#include "media/voip/CEncodedAudioData.h"

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"

namespace klmultimedia
{

namespace
{
// Room for a packet of several voice frames without reallocation.
constexpr std::size_t kReservedBytes = 2048;

// Counts and lengths are signed 16-bit on the wire.
std::int16_t ReadInt16(const std::uint8_t* bytes)
{
    // Stated values above 32767 turn negative, which the readers treat as no frames or a bad
    // length.
    return static_cast<std::int16_t>(klhelper::ReadLE16(bytes));
}
}  // namespace

CEncodedAudioData::CEncodedAudioData()
{
    m_buffer.reserve(kReservedBytes);
    Reset();
}

CEncodedAudioData::CEncodedAudioData(std::size_t length, const std::uint8_t* bytes)
{
    if (length < 2 || bytes == nullptr)
    {
        m_buffer.reserve(kReservedBytes);
        Reset();
        return;
    }
    m_buffer.assign(bytes, bytes + length);
    StartReading(nullptr, 0);
}

void CEncodedAudioData::Reset()
{
    // Two zero bytes hold the place of the count.
    m_buffer.assign(2, 0);
    m_frameCount = 0;
    m_framesRead = 0;
    m_readOffset = 2;
    m_attached = nullptr;
    m_attachedLength = 0;
}

bool CEncodedAudioData::AddFrame(const std::uint8_t* bytes, std::size_t length)
{
    // A count read from a packet can be negative; it is tested before the cast, which would make
    // 65535 of -1.
    if (length > kMaxFrameLength || m_frameCount < 0 ||
        static_cast<std::uint16_t>(m_frameCount) >= kMaxFrameCount ||
        (length > 0 && bytes == nullptr))
    {
        return false;
    }
    // For a 3-byte frame in an empty packet, the length goes to offset 2, the bytes to 4 to 6, and
    // the size becomes 7.
    const std::size_t at = m_buffer.size();
    m_buffer.resize(at + 2);
    klhelper::WriteLE16(m_buffer.data() + at, static_cast<std::uint16_t>(length));
    m_buffer.insert(m_buffer.end(), bytes, bytes + length);
    ++m_frameCount;
    return true;
}

int CEncodedAudioData::GetRemainingFrames() const
{
    return m_frameCount > m_framesRead ? m_frameCount - m_framesRead : 0;
}

const std::uint8_t* CEncodedAudioData::NextFrame(std::size_t& length)
{
    length = 0;
    const std::size_t available = ReadLength();
    if (m_framesRead >= m_frameCount || m_readOffset + 2 > available)
    {
        return nullptr;
    }
    const std::int16_t stated = ReadInt16(ReadBase() + m_readOffset);
    // A cut-off frame moves neither offset nor counter, so further calls return null as well. An
    // empty frame differs by its non-null pointer.
    if (stated < 0 || m_readOffset + 2 + static_cast<std::size_t>(stated) > available)
    {
        return nullptr;
    }
    const std::uint8_t* frame = ReadBase() + m_readOffset + 2;
    m_readOffset += 2 + static_cast<std::size_t>(stated);
    ++m_framesRead;
    length = static_cast<std::size_t>(stated);
    return frame;
}

const std::vector<std::uint8_t>& CEncodedAudioData::GetBuffer()
{
    if (m_buffer.size() < 2)
    {
        m_buffer.resize(2);
    }
    klhelper::WriteLE16(m_buffer.data(), static_cast<std::uint16_t>(m_frameCount));
    return m_buffer;
}

void CEncodedAudioData::WriteToCommand(klhelper::BCommand& command, std::uint8_t number)
{
    const std::vector<std::uint8_t>& bytes = GetBuffer();
    command.AddParam(number, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void CEncodedAudioData::Attach(const std::uint8_t* bytes, std::size_t length)
{
    if (length < 2 || bytes == nullptr)
    {
        StartReading(nullptr, 0);
        // Without attached bytes StartReading takes the count of the own buffer, so it is cleared
        // afterwards.
        m_frameCount = 0;
        return;
    }
    StartReading(bytes, length);
}

void CEncodedAudioData::StartReading(const std::uint8_t* attached, std::size_t length)
{
    m_attached = attached;
    m_attachedLength = length;
    // ReadLength and ReadBase depend on the attached pointer, which must be set first.
    m_frameCount = ReadLength() >= 2 ? ReadInt16(ReadBase()) : 0;
    m_framesRead = 0;
    m_readOffset = 2;
}

const std::uint8_t* CEncodedAudioData::ReadBase() const
{
    return m_attached != nullptr ? m_attached : m_buffer.data();
}

std::size_t CEncodedAudioData::ReadLength() const
{
    return m_attached != nullptr ? m_attachedLength : m_buffer.size();
}

}  // namespace klmultimedia
