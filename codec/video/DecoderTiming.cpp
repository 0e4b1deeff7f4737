/*
 * Records a decoder's name and its creation time on two clocks, and answers queries about its
 * samples under the sample mutex.
 */
#include "codec/video/DecoderTiming.h"

#include <chrono>
#include <utility>

#include "platform/machine/MonotonicClock.h"

namespace klshared
{

DecoderTiming::DecoderTiming(std::string name)
    : m_name(std::move(name)), m_createdMilliseconds(klplatform::MonotonicMilliseconds())
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Both parts come from one clock reading, so they describe the same instant: 12,345,678
    // microseconds become 12 seconds and 345,678 microseconds.
    m_createdWallSeconds = sinceEpoch.count() / 1000000;
    m_createdWallMicroseconds = sinceEpoch.count() % 1000000;
}

DecoderTiming::~DecoderTiming()
{
    std::lock_guard<std::mutex> lock(m_sampleMutex);
    m_samples.clear();
}

std::optional<std::uint64_t> DecoderTiming::GetLastSampleMilliseconds() const
{
    // The mutex is mutable, which lets these const getters lock it.
    std::lock_guard<std::mutex> lock(m_sampleMutex);
    return m_lastSample;
}

std::size_t DecoderTiming::GetSampleCount() const
{
    std::lock_guard<std::mutex> lock(m_sampleMutex);
    return m_samples.size();
}

}  // namespace klshared
