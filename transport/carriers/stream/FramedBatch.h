#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>

#include "transport/carriers/stream/SendCacheMemory.h"
#include "transport/connections/CmdBuffer.h"

namespace klasiolib
{

// The frames of one write of a stream carrier: what the transport writes,
// and, for its numbered commands, what the send cache keeps until the
// partner acknowledges them. Bytes never move once written: a frame is found
// again by its position from the start, also after the transport consumed
// the buffer. Sized for the whole write in advance; it grows on the heap
// only if a write turns out larger.
class FramedBatch : public StreamedCmdBuffer
{
public:
    // `cachedBytes`: what the carrier's send cache holds now.
    FramedBatch(std::size_t capacity, std::size_t cachedBytes);
    FramedBatch(const FramedBatch&) = delete;
    FramedBatch& operator=(const FramedBatch&) = delete;
    ~FramedBatch() override;

    std::uint8_t* Prepare(std::size_t n) override;
    void Commit(std::size_t n) override;
    void Consume(std::size_t n) override;
    const std::uint8_t* Data() const override { return m_bytes + m_begin; }
    std::size_t Size() const override { return m_end - m_begin; }

    // The next byte's position from the start of the batch.
    std::size_t End() const { return m_end; }
    // The byte at `position` from the start (consumed or not).
    const std::uint8_t* At(std::size_t position) const { return m_bytes + position; }
    std::size_t Capacity() const { return m_capacity; }
    bool InRegion() const { return m_block.holder != nullptr; }
    // Empty again, for the next write, with the same storage.
    void Clear();

private:
    SendCacheMemory::Block m_block;
    std::unique_ptr<std::uint8_t[]> m_heap;
    // Written over before it is read: never zero-filled.
    std::uint8_t* m_bytes = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_prepared = 0;
};

}  // namespace klasiolib
