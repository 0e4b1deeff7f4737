#include "media/pipeline/stages/PCMSampleRing.h"

#include <algorithm>

namespace MultimediaPipeline
{

PCMSampleRing::PCMSampleRing(std::uint32_t capacity)
    : m_capacity(capacity), m_buffer(new std::int16_t[capacity])
{
}

std::uint32_t PCMSampleRing::Buffered() const
{
    if (m_write > m_read)
    {
        return m_write - m_read;
    }
    if (m_write < m_read)
    {
        return m_capacity - m_read + m_write;
    }
    return m_empty ? 0 : m_capacity;
}

void PCMSampleRing::Write(const std::int16_t* samples, std::uint32_t count)
{
    if (count > m_capacity)
    {
        return;
    }
    const std::uint32_t buffered = Buffered();
    if (m_capacity - buffered < count)
    {
        m_read = (count + buffered + m_read - m_capacity) % m_capacity;
    }
    if (m_write + count > m_capacity)
    {
        const std::uint32_t tail = m_capacity - m_write;
        std::copy_n(samples, tail, m_buffer.get() + m_write);
        std::copy_n(samples + tail, count - tail, m_buffer.get());
        m_write = count - tail;
    }
    else
    {
        std::copy_n(samples, count, m_buffer.get() + m_write);
        m_write += count;
    }
    if (count > 0)
    {
        m_empty = false;
    }
}

bool PCMSampleRing::Read(std::int16_t* samples, std::uint32_t count)
{
    if (count > m_capacity)
    {
        return false;
    }
    bool copied = false;
    if (Buffered() >= count)
    {
        if (m_read + count > m_capacity)
        {
            const std::uint32_t tail = m_capacity - m_read;
            std::copy_n(m_buffer.get() + m_read, tail, samples);
            std::copy_n(m_buffer.get(), count - tail, samples + tail);
            m_read = count - tail;
        }
        else
        {
            std::copy_n(m_buffer.get() + m_read, count, samples);
            m_read += count;
        }
        copied = true;
    }
    else
    {
        m_read = m_write;
    }
    if (count > 0)
    {
        m_empty = true;
    }
    return copied;
}

}  // namespace MultimediaPipeline
