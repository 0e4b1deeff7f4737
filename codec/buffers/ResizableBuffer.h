#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace klshared
{

// A growable output block of the screen encoders: a capacity allocated
// ahead and a length of bytes written. Writers reserve room, write behind
// the length and commit what they wrote. One thread at a time.
class ResizableBuffer
{
public:
    explicit ResizableBuffer(std::uint32_t capacity = 0);
    ResizableBuffer(const ResizableBuffer&) = delete;
    ResizableBuffer& operator=(const ResizableBuffer&) = delete;

    std::uint8_t* Data() { return m_data.get(); }
    const std::uint8_t* Data() const { return m_data.get(); }
    std::uint32_t Length() const { return m_length; }
    std::uint32_t Capacity() const { return m_capacity; }
    bool Empty() const { return m_length == 0; }
    // The first free byte, behind the length.
    std::uint8_t* End() { return m_data.get() + m_length; }

    void Clear() { m_length = 0; }
    // Makes room for `needed` bytes in all (not `needed` more): nothing when
    // the capacity suffices, else a block of needed x (100 + percent) / 100
    // bytes that keeps the bytes written so far.
    void Reserve(std::uint32_t needed, std::uint32_t percent);
    // Counts `count` bytes written behind the old length.
    void Commit(std::uint32_t count);
    // Reserves (half again as much) and copies the bytes in.
    void Append(const std::uint8_t* bytes, std::size_t count);
    void Assign(const std::vector<std::uint8_t>& bytes);

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_length = 0;
};

// The process-wide pool of output buffers: a buffer handed out returns to
// the pool (emptied) when its last holder lets it go, so that a recording
// reuses its blocks instead of allocating one per update. Buffers idle for
// more than a minute are freed, and only when a purge is due. Thread-safe;
// the pool lives as long as any buffer it handed out.
class ResizableBufferPool : public std::enable_shared_from_this<ResizableBufferPool>
{
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<std::uint64_t()>;
    static constexpr std::uint64_t kMaxIdleMs = 60000;

    static std::shared_ptr<ResizableBufferPool> Instance();
    // A pool of its own (tests move the clock).
    static std::shared_ptr<ResizableBufferPool> Create(Clock clock);
    ResizableBufferPool(const ResizableBufferPool&) = delete;
    ResizableBufferPool& operator=(const ResizableBufferPool&) = delete;

    // A buffer of at least that capacity: the most recently returned one
    // that is large enough, else a new one.
    std::shared_ptr<ResizableBuffer> Get(std::uint32_t minimumCapacity);
    std::size_t FreeCount() const;

private:
    explicit ResizableBufferPool(Clock clock);
    void Return(ResizableBuffer* buffer);

    struct Idle
    {
        std::unique_ptr<ResizableBuffer> buffer;
        std::uint64_t returned;
    };

    Clock m_clock;
    mutable std::mutex m_mutex;
    std::vector<Idle> m_free;
    std::uint64_t m_lastPurge;
};

}  // namespace klshared
