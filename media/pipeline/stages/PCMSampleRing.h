#pragma once

#include <cstdint>
#include <memory>

namespace MultimediaPipeline
{

// A ring of 16-bit samples of fixed capacity, allocated once. A write that
// does not fit drops the oldest samples; a read of more than is buffered
// discards everything and copies nothing. Either larger than the ring does
// nothing. Each moves its samples in at most two block copies.
class PCMSampleRing
{
public:
    explicit PCMSampleRing(std::uint32_t capacity);

    void Write(const std::int16_t* samples, std::uint32_t count);
    // True when `count` samples were copied out.
    bool Read(std::int16_t* samples, std::uint32_t count);
    std::uint32_t Buffered() const;
    std::uint32_t Capacity() const { return m_capacity; }

private:
    std::uint32_t m_capacity;
    std::unique_ptr<std::int16_t[]> m_buffer;
    // Each in 0 … capacity; capacity stands for the end of the buffer.
    std::uint32_t m_write = 0;
    std::uint32_t m_read = 0;
    // Tells a full ring from an empty one when both indexes meet.
    bool m_empty = true;
};

}  // namespace MultimediaPipeline
