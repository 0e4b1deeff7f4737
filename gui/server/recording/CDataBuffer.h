#pragma once

#include <cstdint>

namespace klgui
{

// The growable byte buffer of a recording's block and staging data. It grows
// in generous steps (at least 100 KiB beyond what an append needs) and never
// shrinks, so a recording reuses one allocation for all its blocks. No lock:
// the recorder's buffer lock guards it.
class CDataBuffer
{
public:
    static constexpr std::uint32_t kGrowthStep = 102400;

    CDataBuffer() = default;
    ~CDataBuffer();
    CDataBuffer(const CDataBuffer&) = delete;
    CDataBuffer& operator=(const CDataBuffer&) = delete;

    // Copies the bytes to the end. False (logged) when the memory cannot be
    // had; the buffer is then empty with capacity 0.
    bool Append(const void* bytes, std::uint32_t length);
    // Grows to at least `capacity`; never shrinks.
    bool Reserve(std::uint32_t capacity);
    // Empties the buffer and makes sure of `capacity`.
    bool Reset(std::uint32_t capacity = 0);

    const std::uint8_t* Data() const { return m_data; }
    std::uint32_t Size() const { return m_size; }
    std::uint32_t Capacity() const { return m_capacity; }
    bool Empty() const { return m_size == 0; }
    // The byte at `index`; 0 past the end.
    std::uint8_t At(std::uint32_t index) const { return index < m_size ? m_data[index] : 0; }

private:
    void Release();

    std::uint8_t* m_data = nullptr;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_size = 0;
};

}  // namespace klgui
