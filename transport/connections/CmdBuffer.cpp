#include "transport/connections/CmdBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/bytes/CompactionOffset.h"

namespace klasiolib
{

namespace
{

// Readable bytes of at most a quarter of their storage are copied out when
// taken: a copy that small costs less than allocating a new storage.
constexpr std::size_t kCopiedShareOfStorage = 4;

}  // namespace

CmdBufferImpl::CmdBufferImpl(std::size_t capacityHint)
    : m_bytes(capacityHint != 0 ? new std::uint8_t[capacityHint] : nullptr),
      m_capacity(capacityHint)
{
}

std::uint8_t* CmdBufferImpl::Prepare(std::size_t n)
{
    // Consumed bytes at the front are reused once they are the larger part.
    if (m_begin > 0 && m_begin >= Size())
    {
        const std::size_t size = Size();
        const std::size_t slack = m_capacity >= size + n ? m_capacity - size - n : 0;
        const std::size_t to = klhelper::CompactionOffset(m_begin, slack);
        if (size != 0)
        {
            std::memmove(m_bytes.get() + to, m_bytes.get() + m_begin, size);
        }
        m_begin = to;
        m_end = to + size;
    }
    if (m_capacity < m_end + n)
    {
        // Doubling keeps appends piece by piece linear.
        Grow(std::max(m_end - m_begin + n, m_capacity * 2));
    }
    m_prepared = m_end + n;
    return m_bytes.get() + m_end;
}

void CmdBufferImpl::Grow(std::size_t capacity)
{
    const std::size_t size = Size();
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
    if (size != 0)
    {
        std::memcpy(grown.get(), m_bytes.get() + m_begin, size);
    }
    m_bytes = std::move(grown);
    m_capacity = capacity;
    m_prepared = m_prepared > m_end ? m_prepared - m_begin : size;
    m_begin = 0;
    m_end = size;
}

void CmdBufferImpl::Commit(std::size_t n)
{
    // Only prepared bytes become readable: the rest was never written.
    m_end = std::max(m_end, std::min(m_end + n, m_prepared));
}

void CmdBufferImpl::Consume(std::size_t n)
{
    m_begin += std::min(n, Size());
    if (m_begin == m_end)
    {
        m_begin = 0;
        m_end = 0;
        m_prepared = 0;
    }
}

void CmdBufferImpl::Clear()
{
    m_begin = 0;
    m_end = 0;
    m_prepared = 0;
}

std::shared_ptr<CmdBufferImpl> CmdBufferImpl::TakeReadable()
{
    auto taken = std::make_shared<CmdBufferImpl>();
    const std::size_t size = Size();
    if (size <= m_capacity / kCopiedShareOfStorage)
    {
        if (size != 0)
        {
            taken->Grow(size);
            std::memcpy(taken->m_bytes.get(), Data(), size);
            taken->m_end = size;
            taken->m_prepared = size;
        }
        Clear();
        return taken;
    }
    taken->m_bytes = std::move(m_bytes);
    taken->m_capacity = m_capacity;
    taken->m_begin = m_begin;
    taken->m_end = m_end;
    taken->m_prepared = m_prepared;
    m_capacity = 0;
    m_prepared = 0;
    m_begin = 0;
    m_end = 0;
    return taken;
}

std::streamsize StreamedCmdBuffer::xsputn(const char* bytes, std::streamsize count)
{
    if (count <= 0)
    {
        return 0;
    }
    std::memcpy(Prepare(static_cast<std::size_t>(count)), bytes, static_cast<std::size_t>(count));
    Commit(static_cast<std::size_t>(count));
    return count;
}

StreamedCmdBuffer::int_type StreamedCmdBuffer::overflow(int_type character)
{
    if (traits_type::eq_int_type(character, traits_type::eof()))
    {
        return traits_type::not_eof(character);
    }
    const char byte = traits_type::to_char_type(character);
    xsputn(&byte, 1);
    return character;
}

}  // namespace klasiolib
