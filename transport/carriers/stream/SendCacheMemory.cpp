#include "transport/carriers/stream/SendCacheMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace klasiolib
{
namespace
{
constexpr std::size_t kHugePageSize = 2 * 1024 * 1024;
// Two regions of the usual size (the 16 MiB a send cache is meant to hold)
// stay mapped for the next busy carrier; the rest go back to the kernel.
constexpr std::size_t kKeptRegionLimit = 2;
// Each write starts on a cache line of its own.
constexpr std::size_t kWriteAlignment = 64;

std::size_t RoundUp(std::size_t n, std::size_t unit)
{
    return (n + unit - 1) / unit * unit;
}

// `size` bytes of fresh memory starting on a huge-page boundary and advised
// for huge pages; null when nothing could be mapped.
std::uint8_t* MapRegion(std::size_t size)
{
    const std::size_t mapped = size + kHugePageSize;
    void* const start =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
    {
        return nullptr;
    }
    auto* const begin = static_cast<std::uint8_t*>(start);
    auto* const aligned = reinterpret_cast<std::uint8_t*>(
        RoundUp(reinterpret_cast<std::uintptr_t>(begin), kHugePageSize));
    if (aligned != begin)
    {
        munmap(begin, static_cast<std::size_t>(aligned - begin));
    }
    const std::size_t tail = static_cast<std::size_t>((begin + mapped) - (aligned + size));
    if (tail != 0)
    {
        munmap(aligned + size, tail);
    }
    // Only a hint: where the kernel grants no huge pages the region works
    // with small ones.
    madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}

struct KeptRegions
{
    std::mutex mutex;
    std::vector<std::uint8_t*> regions;
};

KeptRegions& Kept()
{
    // Never destroyed: the last frames may be let go while the process exits.
    static KeptRegions* const kept = new KeptRegions;
    return *kept;
}
}  // namespace

struct SendCacheMemory::Region
{
    Region(std::uint8_t* regionBytes, std::size_t regionSize) : bytes(regionBytes), size(regionSize)
    {
    }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    ~Region()
    {
        if (size == kRegionSize)
        {
            KeptRegions& kept = Kept();
            const std::lock_guard<std::mutex> lock(kept.mutex);
            if (kept.regions.size() < kKeptRegionLimit)
            {
                kept.regions.push_back(bytes);
                return;
            }
        }
        munmap(bytes, size);
    }

    std::uint8_t* const bytes;
    const std::size_t size;
};

namespace
{
std::shared_ptr<SendCacheMemory::Region> NewRegion(std::size_t size)
{
    if (size == SendCacheMemory::kRegionSize)
    {
        KeptRegions& kept = Kept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        if (!kept.regions.empty())
        {
            std::uint8_t* const bytes = kept.regions.back();
            kept.regions.pop_back();
            return std::make_shared<SendCacheMemory::Region>(bytes, size);
        }
    }
    std::uint8_t* const bytes = MapRegion(size);
    return bytes ? std::make_shared<SendCacheMemory::Region>(bytes, size) : nullptr;
}
}  // namespace

SendCacheMemory::Block SendCacheMemory::Allocate(std::size_t size, std::size_t cachedBytes)
{
    if (size < kRegionThreshold && cachedBytes < kRegionThreshold)
    {
        return {};
    }
    if (size > kRegionSize)
    {
        // A write larger than a region gets one of its own.
        const std::shared_ptr<Region> region = NewRegion(RoundUp(size, kHugePageSize));
        return region ? Block{region->bytes, region} : Block{};
    }
    if (!m_region || kRegionSize - m_used < size)
    {
        m_region = NewRegion(kRegionSize);
        m_used = 0;
        if (!m_region)
        {
            return {};
        }
    }
    const Block block{m_region->bytes + m_used, m_region};
    m_used = std::min(kRegionSize, m_used + RoundUp(size, kWriteAlignment));
    return block;
}

void SendCacheMemory::LetGoOfRegion()
{
    m_region.reset();
    m_used = 0;
}

}  // namespace klasiolib
