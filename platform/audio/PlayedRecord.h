#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace klplatform
{

// What a stand-in speaker played, for tests to read back: the last
// `capacity` samples, in a ring allocated once. A program plays for hours,
// so the record stays the same size once it is full; its pages are touched
// only as they are first written.
class PlayedRecord
{
public:
    explicit PlayedRecord(std::size_t capacity);

    // Null samples append `count` samples of silence.
    void Append(const float* samples, std::size_t count);
    // The kept samples, oldest first.
    std::vector<float> Samples() const;
    void Clear();
    std::size_t Capacity() const { return m_capacity; }

private:
    std::size_t m_capacity;
    std::unique_ptr<float[]> m_samples;
    // The next sample's place, and how many are kept.
    std::size_t m_next = 0;
    std::size_t m_size = 0;
};

}  // namespace klplatform
