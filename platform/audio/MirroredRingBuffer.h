#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace klplatform
{

// A ring buffer whose pages are mapped twice, back to back (one memfd mapped
// at two neighbouring addresses), so that a read or a write of up to its
// whole length from any offset is one contiguous copy.
//
// One producer and one consumer, each on a thread of its own, without a lock:
// the producer publishes its bytes by adding to the fill count with a full
// barrier after the copy; the consumer subtracts after reading.
class MirroredRingBuffer
{
public:
    MirroredRingBuffer() = default;
    ~MirroredRingBuffer();
    MirroredRingBuffer(const MirroredRingBuffer&) = delete;
    MirroredRingBuffer& operator=(const MirroredRingBuffer&) = delete;

    // Maps at least `bytes` bytes (rounded up to whole pages; 0 counts as
    // one byte); false, the buffer left empty and `error` naming the failed
    // step and the system's reason, when the mapping fails. A second call
    // replaces the first mapping.
    bool Initialise(std::uint32_t bytes, std::string* error = nullptr);
    // Unmaps both halves; the buffer holds nothing afterwards.
    void Cleanup();

    bool IsMapped() const { return m_buffer != nullptr; }
    std::uint32_t Length() const { return m_length; }

    // Producer: where to write and how much room there is (null when full).
    std::uint8_t* Head(std::uint32_t& availableBytes);
    void Produce(std::uint32_t bytes);
    // Copies all of `bytes` or nothing; false when the room is smaller.
    bool ProduceBytes(const void* source, std::uint32_t bytes);

    // Consumer: where to read and how much is held (null when empty).
    const std::uint8_t* Tail(std::uint32_t& availableBytes) const;
    void Consume(std::uint32_t bytes);

    std::uint32_t FillCount() const { return m_fillCount.load(std::memory_order_acquire); }

private:
    std::uint8_t* m_buffer = nullptr;
    std::uint32_t m_length = 0;
    std::uint32_t m_tail = 0;
    std::uint32_t m_head = 0;
    std::atomic<std::uint32_t> m_fillCount{0};
};

}  // namespace klplatform
