#include "transport/udp/buffers/PeekStreamBuf.h"

#include <algorithm>

namespace klasiolib
{

PeekStreamBuf::PeekStreamBuf(std::size_t capacity) : m_bytes(capacity) {}

std::uint8_t* PeekStreamBuf::Prepare(std::size_t n)
{
    m_prepared = m_bytes.Prepare(n);
    m_preparedSize = n;
    return m_prepared;
}

void PeekStreamBuf::Commit(std::size_t n)
{
    m_bytes.Commit(std::min(n, m_preparedSize));
    m_prepared = nullptr;
    m_preparedSize = 0;
}

void PeekStreamBuf::Consume(std::size_t n)
{
    m_bytes.Consume(n);
}

void PeekStreamBuf::Clear()
{
    m_bytes.Clear();
    m_prepared = nullptr;
    m_preparedSize = 0;
}

std::streambuf& PeekStreamBuf::GetStreamBuf()
{
    // Writing through the stream moves the end: an earlier area is stale.
    m_prepared = nullptr;
    m_preparedSize = 0;
    return m_bytes.GetStreamBuf();
}

const std::uint8_t* PeekStreamBuf::Peek(std::size_t n) const
{
    if (m_prepared == nullptr || m_preparedSize < n)
    {
        throw PeekStreamException("output sequence too short");
    }
    return m_prepared;
}

}  // namespace klasiolib
