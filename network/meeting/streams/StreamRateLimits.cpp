#include "network/meeting/streams/StreamRateLimits.h"

#include "core/text/TextConversion.h"

namespace klnetwork
{
namespace
{
// True when `tick` lies after `now` on the wrapping 32-bit tick count.
bool IsAfter(std::uint32_t tick, std::uint32_t now)
{
    return static_cast<std::int32_t>(tick - now) > 0;
}
}  // namespace

bool StreamRateLimits::SetLimitedStreams(const std::wstring& text, bool overwrite)
{
    std::lock_guard<std::mutex> lock(m_limitsMutex);
    if (!overwrite && m_textSet)
    {
        return false;
    }
    m_text = text;
    m_textSet = true;
    m_windows.clear();
    std::size_t start = 0;
    while (start <= text.size() && !text.empty())
    {
        std::size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
        {
            end = text.size();
        }
        const std::wstring entry = text.substr(start, end - start);
        const std::size_t colon = entry.find(L':');
        if (colon != std::wstring::npos)
        {
            const std::wstring maskText = entry.substr(0, colon);
            const auto mask = static_cast<std::uint32_t>(klhelper::StringToInt(maskText, 0));
            const auto limit =
                static_cast<std::uint32_t>(klhelper::StringToInt(entry.substr(colon + 1), 0));
            // A mask that is no number is ignored; an empty one stands for 0.
            if (limit != 0 && (mask != 0 || maskText.empty()))
            {
                Window window;
                window.limit = limit;
                m_windows[mask] = std::move(window);
            }
        }
        start = end + 1;
    }
    return true;
}

std::wstring StreamRateLimits::GetText() const
{
    std::lock_guard<std::mutex> lock(m_limitsMutex);
    return m_text;
}

std::map<std::uint32_t, std::uint32_t> StreamRateLimits::GetLimits() const
{
    std::lock_guard<std::mutex> lock(m_limitsMutex);
    std::map<std::uint32_t, std::uint32_t> limits;
    for (const auto& [mask, window] : m_windows)
    {
        limits[mask] = window.limit;
    }
    return limits;
}

void StreamRateLimits::ClearWait(std::uint32_t streamType)
{
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_waitUntil.erase(streamType);
}

void StreamRateLimits::HoldUntil(std::uint32_t streamType, std::uint32_t until, std::uint32_t now)
{
    std::lock_guard<std::mutex> lock(m_waitMutex);
    const auto held = m_waitUntil.find(streamType);
    if (held == m_waitUntil.end() || IsAfter(until, held->second) || !IsAfter(held->second, now))
    {
        m_waitUntil[streamType] = until;
    }
}

std::uint32_t StreamRateLimits::RemainingWait(std::uint32_t streamType, std::uint32_t now) const
{
    std::lock_guard<std::mutex> lock(m_waitMutex);
    const auto held = m_waitUntil.find(streamType);
    if (held == m_waitUntil.end() || !IsAfter(held->second, now))
    {
        return 0;
    }
    return held->second - now;
}

void StreamRateLimits::AccountSend(std::uint32_t streamType, std::uint32_t payloadLength,
                                   std::uint32_t now)
{
    if (streamType >= 32)
    {
        return;
    }
    const std::uint32_t bit = 1u << streamType;
    std::lock_guard<std::mutex> lock(m_limitsMutex);
    bool matched = false;
    for (auto& [mask, window] : m_windows)
    {
        if ((mask & bit) == 0)
        {
            continue;
        }
        matched = true;
        if (!window.samples.empty() && IsAfter(window.samples.front().tick, now))
        {
            // The tick count wrapped: the window starts over.
            window.samples.clear();
            window.bytes = 0;
        }
        while (!window.samples.empty() && now - window.samples.front().tick >= kWindowMs)
        {
            window.bytes -= window.samples.front().size;
            window.samples.pop_front();
        }
        if (!window.samples.empty())
        {
            const std::uint64_t allowed = (window.bytes + payloadLength) * 1000u / window.limit;
            const std::uint64_t elapsed = now - window.samples.front().tick;
            if (elapsed < allowed)
            {
                HoldUntil(streamType, now + static_cast<std::uint32_t>(allowed - elapsed), now);
                ++m_counters.limitsReached;
            }
        }
        window.samples.push_back(Sample{now, payloadLength});
        window.bytes += payloadLength;
    }
    if (matched)
    {
        ++m_counters.limitedSends;
    }
}

StreamRateLimits::Counters StreamRateLimits::GetCounters() const
{
    std::lock_guard<std::mutex> lock(m_limitsMutex);
    return m_counters;
}

}  // namespace klnetwork
