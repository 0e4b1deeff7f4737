#include "platform/audio/PlayedRecord.h"

#include <algorithm>

namespace klplatform
{

PlayedRecord::PlayedRecord(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1)), m_samples(new float[m_capacity])
{
}

void PlayedRecord::Append(const float* samples, std::size_t count)
{
    if (count > m_capacity)
    {
        // Only the last samples of a block larger than the record stay.
        if (samples)
        {
            samples += count - m_capacity;
        }
        count = m_capacity;
    }
    while (count > 0)
    {
        const std::size_t run = std::min(count, m_capacity - m_next);
        if (samples)
        {
            std::copy(samples, samples + run, m_samples.get() + m_next);
            samples += run;
        }
        else
        {
            std::fill(m_samples.get() + m_next, m_samples.get() + m_next + run, 0.0F);
        }
        m_next = (m_next + run) % m_capacity;
        m_size = std::min(m_capacity, m_size + run);
        count -= run;
    }
}

std::vector<float> PlayedRecord::Samples() const
{
    std::vector<float> samples;
    samples.reserve(m_size);
    const std::size_t first = (m_next + m_capacity - m_size) % m_capacity;
    const std::size_t tail = std::min(m_size, m_capacity - first);
    samples.insert(samples.end(), m_samples.get() + first, m_samples.get() + first + tail);
    samples.insert(samples.end(), m_samples.get(), m_samples.get() + (m_size - tail));
    return samples;
}

void PlayedRecord::Clear()
{
    m_next = 0;
    m_size = 0;
}

}  // namespace klplatform
