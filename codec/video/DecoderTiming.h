#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace klshared
{

// The timing record every video decoder carries: its name, when it was made
// (monotonic milliseconds and wall-clock seconds and microseconds) and a
// window of decode samples. Nothing records samples yet: the hooks around a
// fragment's decoding are kept empty, so the record costs nothing per frame.
// One thread at a time (the decoder's); the sample queue has its own mutex.
class DecoderTiming
{
public:
    static constexpr std::uint32_t kSampleWindowMilliseconds = 1000;
    using Sample = std::array<std::uint8_t, 12>;

    explicit DecoderTiming(std::string name);
    ~DecoderTiming();
    DecoderTiming(const DecoderTiming&) = delete;
    DecoderTiming& operator=(const DecoderTiming&) = delete;

    void BeforeDecodingFragment() {}
    void AfterDecodingFragment() {}

    const std::string& GetName() const { return m_name; }
    std::uint64_t GetCreatedMilliseconds() const { return m_createdMilliseconds; }
    std::int64_t GetCreatedWallSeconds() const { return m_createdWallSeconds; }
    std::int64_t GetCreatedWallMicroseconds() const { return m_createdWallMicroseconds; }
    // Unset until a sample is taken.
    std::optional<std::uint64_t> GetLastSampleMilliseconds() const;
    std::size_t GetSampleCount() const;

private:
    const std::string m_name;
    const std::uint64_t m_createdMilliseconds;
    std::int64_t m_createdWallSeconds = 0;
    std::int64_t m_createdWallMicroseconds = 0;
    mutable std::mutex m_sampleMutex;
    std::optional<std::uint64_t> m_lastSample;
    std::deque<Sample> m_samples;
};

}  // namespace klshared
