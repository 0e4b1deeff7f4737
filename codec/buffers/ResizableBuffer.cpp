/*
 * Grows byte blocks for output and recycles them through a free list guarded by a mutex. Get takes
 * a block off the list or allocates one, then wraps it in a shared_ptr whose deleter calls Return,
 * which empties the block and puts it at the end of the list. Idle blocks are dropped inside Get,
 * so a pool that gets no requests keeps what it holds.
 */
#include "codec/buffers/ResizableBuffer.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <new>

namespace klshared
{

ResizableBuffer::ResizableBuffer(std::uint32_t capacity)
    : m_data(capacity == 0 ? nullptr : new std::uint8_t[capacity]), m_capacity(capacity)
{
}

// Pointers taken from Data() or End() dangle after a growth, because the old block is freed.
void ResizableBuffer::Reserve(std::uint32_t needed, std::uint32_t percent)
{
    if (m_capacity >= needed)
    {
        return;
    }
    // Worked out in 64 bits: 3,000,000,000 bytes plus 50 percent is 4,500,000,000, which is then
    // capped at 4,294,967,295.
    const std::uint64_t grown = std::uint64_t{needed} * (100 + percent) / 100;
    const auto capacity = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(grown, std::numeric_limits<std::uint32_t>::max()));
    // Allocated before the old block goes, so a throwing new leaves the buffer as it was.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[capacity]);
    if (m_length != 0)
    {
        std::memcpy(block.get(), m_data.get(), m_length);
    }
    m_data = std::move(block);
    m_capacity = capacity;
}

void ResizableBuffer::Commit(std::uint32_t count)
{
    m_length = std::min(m_capacity, m_length + count);
}

// The source must not lie in this buffer, since Reserve may free the block before the copy.
void ResizableBuffer::Append(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
    {
        return;
    }
    // Tested by subtraction so that the 32-bit sum passed to Reserve cannot wrap.
    if (count > std::numeric_limits<std::uint32_t>::max() - m_length)
    {
        throw std::bad_alloc();
    }
    Reserve(m_length + static_cast<std::uint32_t>(count), 50);
    std::memcpy(End(), bytes, count);
    Commit(static_cast<std::uint32_t>(count));
}

void ResizableBuffer::Assign(const std::vector<std::uint8_t>& bytes)
{
    Clear();
    Append(bytes.data(), bytes.size());
}

std::shared_ptr<ResizableBufferPool> ResizableBufferPool::Instance()
{
    static const std::shared_ptr<ResizableBufferPool> pool = Create(
        []
        {
            return static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
        });
    return pool;
}

std::shared_ptr<ResizableBufferPool> ResizableBufferPool::Create(Clock clock)
{
    return std::shared_ptr<ResizableBufferPool>(new ResizableBufferPool(std::move(clock)));
}

// The clock is called while m_lastPurge is initialised, so m_clock must stay declared before it.
ResizableBufferPool::ResizableBufferPool(Clock clock)
    : m_clock(std::move(clock)), m_lastPurge(m_clock())
{
}

std::shared_ptr<ResizableBuffer> ResizableBufferPool::Get(std::uint32_t minimumCapacity)
{
    std::unique_ptr<ResizableBuffer> found;
    std::vector<Idle> expired;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_free.rbegin(); it != m_free.rend(); ++it)
        {
            if (it->buffer->Capacity() >= minimumCapacity)
            {
                found = std::move(it->buffer);
                // A reverse iterator's base() is one element further on, hence the step before
                // converting.
                m_free.erase(std::next(it).base());
                break;
            }
        }
        const std::uint64_t now = m_clock();
        if (now - m_lastPurge > kMaxIdleMs)
        {
            // Until the first expired entry, keep and idle are the same element; unique_ptr
            // survives that self-move, and a new member of Idle must too.
            auto keep = m_free.begin();
            for (auto& idle : m_free)
            {
                if (now - idle.returned > kMaxIdleMs)
                {
                    expired.push_back(std::move(idle));
                }
                else
                {
                    *keep++ = std::move(idle);
                }
            }
            m_free.erase(keep, m_free.end());
            m_lastPurge = now;
        }
    }
    // Freed and allocated outside the lock.
    expired.clear();
    if (!found)
    {
        found = std::make_unique<ResizableBuffer>(minimumCapacity);
    }
    auto self = shared_from_this();
    return std::shared_ptr<ResizableBuffer>(
        found.release(), [self](ResizableBuffer* buffer) { self->Return(buffer); });
}

void ResizableBufferPool::Return(ResizableBuffer* buffer)
{
    std::unique_ptr<ResizableBuffer> owned(buffer);
    owned->Clear();
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The time is read under the lock, so a purge in Get never sees a return time later than its
    // own.
    m_free.push_back(Idle{std::move(owned), m_clock()});
}

std::size_t ResizableBufferPool::FreeCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_free.size();
}

}  // namespace klshared
