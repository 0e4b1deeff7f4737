#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace klasiolib
{

// Where the stream carriers frame their writes. The send cache keeps the
// frames of numbered commands until the partner acknowledges them, which it
// does only every 5 seconds when it sends nothing itself: a busy carrier
// holds everything it wrote in that time. Fresh heap for each write would
// cost a page fault and a zero-filled page per 4 KiB; so large writes, and
// all writes of a carrier whose cache holds much, are carved one after the
// other from regions that ask the kernel for huge pages (one fault per 2 MiB
// where it grants them). All carriers of the process carve from the same
// region, so that many busy sessions do not each keep a region part-used. A
// region is given back once no frame in it is held; a few of the usual size
// are kept for reuse.
//
// Threads: any; the current region is shared under a lock.
class SendCacheMemory
{
public:
    // At least this many bytes, or this many cached, take regions.
    static constexpr std::size_t kRegionThreshold = 256 * 1024;
    static constexpr std::size_t kRegionSize = 8 * 1024 * 1024;

    struct Region;

    // Storage of `size` bytes that stays where it is while `holder` lives.
    struct Block
    {
        std::uint8_t* bytes = nullptr;
        std::shared_ptr<Region> holder;
    };

    // `cachedBytes`: what the carrier's send cache holds now. No bytes: the
    // write is small (or no region could be mapped) and belongs on the heap.
    static Block Allocate(std::size_t size, std::size_t cachedBytes);
};

}  // namespace klasiolib
