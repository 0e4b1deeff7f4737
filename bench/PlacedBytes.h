#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace klbench
{

// Bytes that start a chosen number of bytes into a page. A memcpy of a few
// KiB up to about half a MiB runs more than ten times slower on some
// processors when its destination lies 1 to 31 bytes after its source
// modulo 4 KiB, and where the allocator puts a buffer changes with what ran
// before; a benchmark places its buffers with this so that it measures the
// code, whatever ran before it.
class PlacedBytes
{
public:
    static constexpr std::size_t kPage = 4096;

    PlacedBytes(std::size_t size, std::size_t pageOffset)
        : m_memory(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, RoundedUp(size + kPage))))
    {
        m_bytes = m_memory + pageOffset % kPage;
    }
    ~PlacedBytes() { std::free(m_memory); }
    PlacedBytes(const PlacedBytes&) = delete;
    PlacedBytes& operator=(const PlacedBytes&) = delete;

    std::uint8_t* Get() const { return m_bytes; }

    // The page offset of a source that a destination starting `destinationPageOffset`
    // into a page lies `distance` bytes after (modulo a page).
    static std::size_t SourceOffsetFor(std::size_t destinationPageOffset, std::int64_t distance)
    {
        const auto page = static_cast<std::int64_t>(kPage);
        const auto offset = static_cast<std::int64_t>(destinationPageOffset) - distance;
        return static_cast<std::size_t>((offset % page + page) % page);
    }

private:
    static std::size_t RoundedUp(std::size_t size) { return (size + kPage - 1) / kPage * kPage; }

    std::uint8_t* const m_memory;
    std::uint8_t* m_bytes;
};

}  // namespace klbench
