#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klshared
{

// The chunk stream of tile updates: chunks of a type byte, a little-endian
// length of the payload (2 bytes for type 1, 4 for type 2) and the payload.
// Any other type byte ends the stream.

// Reads the chunks of a block in order. Once at the end (also after an
// unknown type or a chunk that does not fit the block) it stays there.
class ChunkReader
{
public:
    explicit ChunkReader(klhelper::ByteArrayTuple block) : m_block(std::move(block)) {}
    // The next chunk's type (1 or 2), or 0 at the end.
    int Next();
    const std::uint8_t* GetPayload() const { return m_payload; }
    std::size_t GetPayloadLength() const { return m_payloadLength; }

private:
    klhelper::ByteArrayTuple m_block;
    std::size_t m_position = 0;
    bool m_ended = false;
    const std::uint8_t* m_payload = nullptr;
    std::size_t m_payloadLength = 0;
};

// Writes chunks into a buffer: BeginChunk, append the payload to Buffer(),
// EndChunk. A chunk begun as type 1 whose payload passes 65,535 bytes
// becomes type 2 with a 4-byte length.
class ChunkWriter
{
public:
    ChunkWriter() = default;
    void BeginChunk(std::uint8_t type);
    void EndChunk();
    std::vector<std::uint8_t>& Buffer() { return m_buffer; }
    const std::uint8_t* GetData() const { return m_buffer.data(); }
    std::size_t GetLength() const { return m_buffer.size(); }

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_chunkStart = 0;
};

}  // namespace klshared
