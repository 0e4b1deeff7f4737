#include "transport/connections/CmdBuffer.h"

#include <algorithm>
#include <cstring>

namespace klasiolib
{

CmdBufferImpl::CmdBufferImpl(std::size_t capacityHint)
{
    m_bytes.reserve(capacityHint);
}

std::uint8_t* CmdBufferImpl::Prepare(std::size_t n)
{
    // Consumed bytes at the front are reused once they are the larger part.
    if (m_begin > 0 && m_begin >= Size())
    {
        std::memmove(m_bytes.data(), m_bytes.data() + m_begin, Size());
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_bytes.size() < m_end + n)
    {
        m_bytes.resize(m_end + n);
    }
    return m_bytes.data() + m_end;
}

void CmdBufferImpl::Commit(std::size_t n)
{
    m_end = std::min(m_end + n, m_bytes.size());
}

void CmdBufferImpl::Consume(std::size_t n)
{
    m_begin += std::min(n, Size());
    if (m_begin == m_end)
    {
        m_begin = 0;
        m_end = 0;
    }
}

std::streamsize CmdBufferImpl::xsputn(const char* bytes, std::streamsize count)
{
    if (count <= 0)
    {
        return 0;
    }
    std::memcpy(Prepare(static_cast<std::size_t>(count)), bytes, static_cast<std::size_t>(count));
    Commit(static_cast<std::size_t>(count));
    return count;
}

CmdBufferImpl::int_type CmdBufferImpl::overflow(int_type character)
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
