/*
 * Parses and builds a byte stream of typed, length-prefixed chunks. ChunkReader moves m_position
 * over one chunk per Next() and exposes the payload in place, as a pointer into its block.
 * ChunkWriter works in pairs: BeginChunk reserves a length field, the caller appends to the shared
 * buffer, and EndChunk fills the field in.
 */
#include "codec/tiles/ChunkStream.h"

#include "core/bytes/ValueSerialization.h"

namespace klshared
{

int ChunkReader::Next()
{
    m_payload = nullptr;
    m_payloadLength = 0;
    const std::size_t size = m_block.Data() == nullptr ? 0 : m_block.Length();
    if (m_ended || m_position >= size)
    {
        m_ended = true;
        return 0;
    }
    const std::uint8_t* at = m_block.Data() + m_position;
    const std::size_t left = size - m_position;
    const int type = at[0];
    const std::size_t field = type == 1 ? 2 : type == 2 ? 4 : 0;
    // Both length forms are checked before any length byte is read, so a header cut off at the
    // block's end counts as the end.
    if (field == 0 || left < 1 + field)
    {
        m_ended = true;
        return 0;
    }
    const std::size_t length = type == 1 ? klhelper::ReadLE16(at + 1) : klhelper::ReadLE32(at + 1);
    // Subtracting from what is left, already known to be at least 1 + field, cannot wrap, whereas
    // adding to a huge length could. A length of 0 passes and gives an empty chunk.
    if (length > left - 1 - field)
    {
        m_ended = true;
        return 0;
    }
    m_payload = at + 1 + field;
    m_payloadLength = length;
    m_position += 1 + field + length;
    return type;
}

void ChunkWriter::BeginChunk(std::uint8_t type)
{
    // An index rather than a pointer, because appending the payload may reallocate the buffer.
    m_chunkStart = m_buffer.size();
    m_buffer.push_back(type);
    m_buffer.insert(m_buffer.end(), type == 1 ? 2 : 4, 0);
}

void ChunkWriter::EndChunk()
{
    std::uint8_t type = m_buffer[m_chunkStart];
    std::size_t written = m_buffer.size() - m_chunkStart - 1;  // length field and payload
    // The count includes the two length bytes: a payload of 65,533 bytes stays type 1, while one
    // of 65,534 gives 65,536 and is widened.
    if (type == 1 && written > 65535)
    {
        // Two more bytes of length: the payload moves behind them.
        m_buffer.insert(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_chunkStart + 3), 2, 0);
        m_buffer[m_chunkStart] = type = 2;
        written += 2;
    }
    const std::size_t field = type == 1 ? 2 : 4;
    const std::size_t payload = written - field;
    for (std::size_t i = 0; i < field; ++i)
    {
        // Low byte first: a payload of 300 bytes is stored as 44, 1 and, for type 2, two zeros.
        m_buffer[m_chunkStart + 1 + i] = static_cast<std::uint8_t>(payload >> (8 * i));
    }
}

}  // namespace klshared
