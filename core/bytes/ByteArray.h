#pragma once

#include <cstdint>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// A byte buffer with value semantics: copying and assigning copy the bytes.
// Only the constructors with a share flag may share another holder's buffer.
class ByteArray
{
public:
    explicit ByteArray(std::uint32_t length = 0);
    ByteArray(const ByteArrayTuple& tuple, bool share);
    ByteArray(const ByteArray& other, bool share);
    ByteArray(const void* bytes, std::uint32_t length);
    ByteArray(const std::shared_ptr<std::uint8_t>& bytes, std::uint32_t length, bool share);

    ByteArray(const ByteArray& other);
    ByteArray& operator=(const ByteArray& other);
    ByteArray(ByteArray&& other) noexcept = default;
    ByteArray& operator=(ByteArray&& other) noexcept = default;
    ~ByteArray() = default;

    std::uint8_t* GetData() const { return m_data.get(); }
    const std::shared_ptr<std::uint8_t>& GetSharedData() const { return m_data; }
    std::uint32_t GetLength() const { return m_length; }

    // A tuple sharing this array's buffer.
    ByteArrayTuple AsTuple() const { return ByteArrayTuple(m_length, m_data); }

    bool operator==(const ByteArrayTuple& tuple) const;
    // A new tuple with this array's bytes followed by the tuple's.
    ByteArrayTuple Concatenate(const ByteArrayTuple& tuple) const;

private:
    std::uint32_t m_length;
    std::shared_ptr<std::uint8_t> m_data;
};

}  // namespace klhelper
