#include "crypto/ciphers/UnfilledBuffer.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace klencrypt
{

namespace
{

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

    T* allocate(std::size_t n)
    {
        constexpr std::size_t align = alignof(std::max_align_t);
        const std::size_t head = (n * sizeof(T) + align - 1) / align * align;
        auto* block = static_cast<std::uint8_t*>(::operator new(head + length));
        *bytes = block + head;
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { ::operator delete(block); }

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
