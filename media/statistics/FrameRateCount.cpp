#include "media/statistics/FrameRateCount.h"

#include <algorithm>
#include <cmath>

namespace klmultimedia
{

namespace
{

struct FrameCountSnapshot
{
    std::uint64_t frames;
    std::int64_t span;
};

double FrameRateOfCounts(const FrameCountSnapshot& counts)
{
    if (counts.frames < 2 || counts.span <= 0)
    {
        return 0.0;
    }
    return static_cast<double>(counts.frames - 1) * 1e6 / static_cast<double>(counts.span);
}

}  // namespace

void FrameRateCount::Add(std::int64_t nowMicroseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frames == 0)
    {
        m_first = nowMicroseconds;
        m_last = nowMicroseconds;
    }
    else
    {
        m_last = std::max(m_last, nowMicroseconds);
    }
    ++m_frames;
}

std::uint64_t FrameRateCount::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::int64_t FrameRateCount::SpanMicroseconds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last - m_first;
}

double FrameRateCount::FramesPerSecond() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return FrameRateOfCounts({m_frames, m_last - m_first});
}

std::wstring FrameRateCount::Describe(const std::wstring& what) const
{
    FrameCountSnapshot counts{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        counts = {m_frames, m_last - m_first};
    }
    // Tenths by integer arithmetic: the text does not follow the locale.
    const auto tenths = static_cast<std::uint64_t>(std::llround(FrameRateOfCounts(counts) * 10.0));
    return what + L" frames=" + std::to_wstring(counts.frames) + L" in " +
           std::to_wstring(counts.span / 1000) + L" ms, " + what + L" frames/s=" +
           std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10);
}

}  // namespace klmultimedia
