#include "transport/connections/CmdBuffer.h"

#include <algorithm>
#include <cstring>

namespace klasiolib
{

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
        std::memmove(m_bytes.get(), m_bytes.get() + m_begin, Size());
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_capacity < m_end + n)
    {
        // Doubling keeps appends piece by piece linear.
        const std::size_t capacity = std::max(m_end + n, m_capacity * 2);
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
        if (m_end != 0)
        {
            std::memcpy(grown.get(), m_bytes.get(), m_end);
        }
        m_bytes = std::move(grown);
        m_capacity = capacity;
    }
    m_prepared = m_end + n;
    return m_bytes.get() + m_end;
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

void GatherCmdBuffer::AppendCopy(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
    {
        return;
    }
    if (m_flat)
    {
        std::memcpy(m_flat->Prepare(count), bytes, count);
        m_flat->Commit(count);
        return;
    }
    // Runs of the own bytes that meet are one run.
    if (!m_runs.empty() && m_runs.back().own && m_runs.back().at + m_runs.back().size == m_own.size())
    {
        m_runs.back().size += count;
    }
    else
    {
        m_runs.push_back({true, m_own.size(), nullptr, count});
    }
    m_own.insert(m_own.end(), bytes, bytes + count);
    m_size += count;
}

void GatherCmdBuffer::AppendInPlace(const std::uint8_t* bytes, std::size_t count,
                                    std::shared_ptr<const void> owner)
{
    if (count == 0)
    {
        return;
    }
    if (m_flat)
    {
        AppendCopy(bytes, count);
        return;
    }
    m_runs.push_back({false, 0, bytes, count});
    m_owners.push_back(std::move(owner));
    m_size += count;
}

const std::uint8_t* GatherCmdBuffer::RunData(const Run& run) const
{
    return run.own ? m_own.data() + run.at : run.data;
}

void GatherCmdBuffer::Flatten() const
{
    if (m_flat)
    {
        return;
    }
    auto flat = std::make_unique<CmdBufferImpl>(m_size);
    std::vector<Range> ranges;
    AppendRanges(ranges);
    for (const Range& range : ranges)
    {
        std::memcpy(flat->Prepare(range.size), range.data, range.size);
        flat->Commit(range.size);
    }
    m_flat = std::move(flat);
}

std::uint8_t* GatherCmdBuffer::Prepare(std::size_t n)
{
    Flatten();
    return m_flat->Prepare(n);
}

void GatherCmdBuffer::Commit(std::size_t n)
{
    Flatten();
    m_flat->Commit(n);
}

void GatherCmdBuffer::Consume(std::size_t n)
{
    if (m_flat)
    {
        m_flat->Consume(n);
        return;
    }
    n = std::min(n, m_size);
    m_size -= n;
    while (n > 0 && m_firstRun < m_runs.size())
    {
        const std::size_t left = m_runs[m_firstRun].size - m_firstOffset;
        if (n < left)
        {
            m_firstOffset += n;
            return;
        }
        n -= left;
        ++m_firstRun;
        m_firstOffset = 0;
    }
}

const std::uint8_t* GatherCmdBuffer::Data() const
{
    Flatten();
    return m_flat->Data();
}

std::size_t GatherCmdBuffer::Size() const
{
    return m_flat ? m_flat->Size() : m_size;
}

std::streambuf& GatherCmdBuffer::GetStreamBuf()
{
    Flatten();
    return m_flat->GetStreamBuf();
}

void GatherCmdBuffer::AppendRanges(std::vector<Range>& ranges) const
{
    if (m_flat)
    {
        m_flat->AppendRanges(ranges);
        return;
    }
    for (std::size_t i = m_firstRun; i < m_runs.size(); ++i)
    {
        const std::size_t skip = i == m_firstRun ? m_firstOffset : 0;
        ranges.push_back({RunData(m_runs[i]) + skip, m_runs[i].size - skip});
    }
}

}  // namespace klasiolib
