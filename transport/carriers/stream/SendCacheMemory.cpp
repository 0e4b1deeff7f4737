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

struct SharedRegions
{
    std::mutex mutex;
    std::vector<std::uint8_t*> kept;
    // The region being carved; it goes when its last frame is let go.
    std::weak_ptr<SendCacheMemory::Region> current;
    std::size_t used = 0;
};

SharedRegions& Shared()
{
    // Never destroyed: the last frames may be let go while the process exits.
    static SharedRegions* const shared = new SharedRegions;
    return *shared;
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
            SharedRegions& shared = Shared();
            const std::lock_guard<std::mutex> lock(shared.mutex);
            if (shared.kept.size() < kKeptRegionLimit)
            {
                shared.kept.push_back(bytes);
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
// The caller holds the lock for a region of the usual size.
std::shared_ptr<SendCacheMemory::Region> NewRegion(SharedRegions& shared, std::size_t size)
{
    if (size == SendCacheMemory::kRegionSize && !shared.kept.empty())
    {
        std::uint8_t* const bytes = shared.kept.back();
        shared.kept.pop_back();
        return std::make_shared<SendCacheMemory::Region>(bytes, size);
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
    SharedRegions& shared = Shared();
    if (size > kRegionSize)
    {
        // A write larger than a region gets one of its own.
        const std::shared_ptr<Region> region = NewRegion(shared, RoundUp(size, kHugePageSize));
        return region ? Block{region->bytes, region} : Block{};
    }
    // A region whose last frame goes returns under the lock: these two are
    // let go only after it.
    std::shared_ptr<Region> region;
    std::shared_ptr<Region> previous;
    const std::lock_guard<std::mutex> lock(shared.mutex);
    region = shared.current.lock();
    if (!region || kRegionSize - shared.used < size)
    {
        previous = std::move(region);
        region = NewRegion(shared, kRegionSize);
        if (!region)
        {
            return {};
        }
        shared.current = region;
        shared.used = 0;
    }
    const Block block{region->bytes + shared.used, region};
    shared.used = std::min(kRegionSize, shared.used + RoundUp(size, kWriteAlignment));
    return block;
}

}  // namespace klasiolib
