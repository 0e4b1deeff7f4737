#pragma once

#include <cstdint>
#include <memory>

namespace klhelper
{

// A length and a shared byte buffer: the form in which command parameters and
// byte-array settings travel. Copying a tuple shares the bytes; whoever hands
// a tuple on no longer writes into it.
struct ByteArrayTuple
{
    std::uint32_t length = 0;
    std::shared_ptr<std::uint8_t> data;

    ByteArrayTuple() = default;
    ByteArrayTuple(std::uint32_t len, std::shared_ptr<std::uint8_t> bytes)
        : length(len), data(std::move(bytes))
    {
    }

    // A new buffer of `len` bytes (zero-filled).
    static ByteArrayTuple Allocate(std::uint32_t len);
    // A new buffer holding a copy of the bytes.
    static ByteArrayTuple Copy(const void* bytes, std::uint32_t len);

    std::uint8_t* Data() const { return data.get(); }
    std::uint32_t Length() const { return length; }
    bool Empty() const { return length == 0; }

    // True when both hold the same bytes (the buffers may differ).
    bool ContentEquals(const ByteArrayTuple& other) const;
};

// A shared buffer of `len` bytes that frees itself as an array.
std::shared_ptr<std::uint8_t> AllocateSharedBytes(std::uint32_t len);

}  // namespace klhelper
