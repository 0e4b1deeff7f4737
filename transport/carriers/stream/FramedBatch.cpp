#include "transport/carriers/stream/FramedBatch.h"

#include <algorithm>
#include <cstring>

namespace klasiolib
{

FramedBatch::FramedBatch(std::size_t capacity, std::size_t cachedBytes)
    : m_block(SendCacheMemory::Allocate(capacity, cachedBytes)), m_capacity(capacity)
{
    if (m_block.bytes)
    {
        m_bytes = m_block.bytes;
    }
    else if (capacity != 0)
    {
        m_heap.reset(new std::uint8_t[capacity]);
        m_bytes = m_heap.get();
    }
}

FramedBatch::~FramedBatch() = default;

std::uint8_t* FramedBatch::Prepare(std::size_t n)
{
    if (m_capacity < m_end + n)
    {
        // Everything from the start moves along: positions stay valid.
        const std::size_t capacity = std::max(m_end + n, m_capacity * 2);
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
        if (m_end != 0)
        {
            std::memcpy(grown.get(), m_bytes, m_end);
        }
        m_heap = std::move(grown);
        m_block = {};
        m_bytes = m_heap.get();
        m_capacity = capacity;
    }
    m_prepared = m_end + n;
    return m_bytes + m_end;
}

void FramedBatch::Commit(std::size_t n)
{
    m_end = std::max(m_end, std::min(m_end + n, m_prepared));
}

void FramedBatch::Consume(std::size_t n)
{
    m_begin += std::min(n, Size());
}

void FramedBatch::Clear()
{
    m_begin = 0;
    m_end = 0;
    m_prepared = 0;
}

}  // namespace klasiolib
