#include "crypto/ciphers/UnfilledBuffer.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KL_UNFILLED_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KL_UNFILLED_ASAN 1
#endif
#endif
#if defined(KL_UNFILLED_ASAN)
#include <sanitizer/asan_interface.h>
#define KL_POISON_BLOCK(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define KL_UNPOISON_BLOCK(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define KL_POISON_BLOCK(block, bytes) static_cast<void>(block)
#define KL_UNPOISON_BLOCK(block, bytes) static_cast<void>(block)
#endif

namespace klencrypt
{

namespace
{

// Blocks of a message's size (above 1 KiB, where the heap no longer serves
// them from its per-thread cache and a block costs several hundred
// instructions to take and as many to give back) that a thread keeps after
// freeing them, for its next messages: sizes rounded up to 2, 4, 8 or 16 KiB,
// at most kKeptPerSize of each, handed back to the heap when the thread ends.
// Poisoned for the address sanitizer while kept. Four of a size, since a
// secure packet's round trip holds four at once (the request, its plaintext,
// the reply and its plaintext).
constexpr std::size_t kSmallestKept = 2048;
constexpr unsigned kKeptSizes = 4;
constexpr unsigned kKeptPerSize = 4;

struct KeptBlocks
{
    void* blocks[kKeptSizes][kKeptPerSize];
    unsigned count[kKeptSizes];
    bool releaseRegistered;
    bool released;  // the thread is ending: no more keeping
};
// Trivially destructible, so that every thread's is there (zero) without
// set-up and stays readable until the thread's memory is gone.
thread_local KeptBlocks t_kept;

struct KeptBlocksRelease
{
    ~KeptBlocksRelease()
    {
        KeptBlocks& kept = t_kept;
        kept.released = true;
        for (unsigned size = 0; size < kKeptSizes; ++size)
        {
            while (kept.count[size] != 0)
            {
                void* block = kept.blocks[size][--kept.count[size]];
                KL_UNPOISON_BLOCK(block, kSmallestKept << size);
                ::operator delete(block);
            }
        }
    }
};

// The kept size for a block of `bytes`, or kKeptSizes for one not kept.
unsigned KeptSize(std::size_t bytes)
{
    if (bytes <= kSmallestKept / 2)
    {
        return kKeptSizes;
    }
    unsigned size = 0;
    while (size < kKeptSizes && (kSmallestKept << size) < bytes)
    {
        ++size;
    }
    return size;
}

void* TakeBlock(std::size_t bytes)
{
    const unsigned size = KeptSize(bytes);
    if (size == kKeptSizes)
    {
        return ::operator new(bytes);
    }
    KeptBlocks& kept = t_kept;
    if (kept.count[size] != 0)
    {
        void* block = kept.blocks[size][--kept.count[size]];
        KL_UNPOISON_BLOCK(block, kSmallestKept << size);
        return block;
    }
    return ::operator new(kSmallestKept << size);
}

void GiveBlock(void* block, std::size_t bytes) noexcept
{
    const unsigned size = KeptSize(bytes);
    KeptBlocks& kept = t_kept;
    if (size == kKeptSizes || kept.released || kept.count[size] == kKeptPerSize)
    {
        ::operator delete(block);
        return;
    }
    if (!kept.releaseRegistered)
    {
        // Made on the thread's first keep; it runs when the thread ends.
        thread_local KeptBlocksRelease release;
        kept.releaseRegistered = true;
    }
    KL_POISON_BLOCK(block, kSmallestKept << size);
    kept.blocks[size][kept.count[size]++] = block;
}

// Allocates the shared count's block with `length` bytes behind it and tells
// where they start (`bytes` is written once, by the one allocation).
template <typename T>
struct TrailingBytes
{
    using value_type = T;

    TrailingBytes(std::size_t bytesLength, std::uint8_t** bytesStart)
        : length(bytesLength), bytes(bytesStart)
    {
    }
    template <typename U>
    TrailingBytes(const TrailingBytes<U>& other) : length(other.length), bytes(other.bytes)
    {
    }

    static std::size_t Head(std::size_t n)
    {
        constexpr std::size_t align = alignof(std::max_align_t);
        return (n * sizeof(T) + align - 1) / align * align;
    }
    T* allocate(std::size_t n)
    {
        auto* block = static_cast<std::uint8_t*>(TakeBlock(Head(n) + length));
        *bytes = block + Head(n);
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t n) noexcept { GiveBlock(block, Head(n) + length); }

    template <typename U>
    bool operator==(const TrailingBytes<U>& other) const
    {
        return length == other.length;
    }
    template <typename U>
    bool operator!=(const TrailingBytes<U>& other) const
    {
        return !(*this == other);
    }

    std::size_t length;
    std::uint8_t** bytes;
};

struct NoObject
{
};

}  // namespace

klhelper::ByteArrayTuple UnfilledBuffer(std::uint32_t length)
{
    std::uint8_t* bytes = nullptr;
    const std::shared_ptr<NoObject> block = std::allocate_shared<NoObject>(
        TrailingBytes<NoObject>(std::max<std::uint32_t>(length, 1), &bytes));
    return klhelper::ByteArrayTuple(length, std::shared_ptr<std::uint8_t>(block, bytes));
}

}  // namespace klencrypt
