#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace klnetwork
{

// The per-type send rate limits of a meeting session: the router's limits
// text ("mask:limit;mask:limit", bit n of a mask standing for stream type
// n, limits in bytes per second) and, for every limit, a window of the
// sends of the last 3 seconds; plus the time until which each stream type
// is held back.
//
// Tick counts are the low 32 bits of the millisecond tick counter; the
// rate arithmetic runs in 64 bits, so that a window above 4 MB cannot
// overflow into a wrong, too short wait.
//
// Threads: any; a mutex for the limits and one for the wait times.
class StreamRateLimits
{
public:
    static constexpr std::uint32_t kWindowMs = 3000;
    static constexpr std::uint32_t kNoWait = 0xFFFFFFFFu;

    struct Counters
    {
        std::uint64_t limitedSends = 0;
        std::uint64_t limitsReached = 0;
    };

    // With overwrite false an already set text stays. Returns whether the
    // text was taken.
    bool SetLimitedStreams(const std::wstring& text, bool overwrite);
    std::wstring GetText() const;
    // The mask of every parsed entry with its limit (for tests and logs).
    std::map<std::uint32_t, std::uint32_t> GetLimits() const;

    // Accounts one sent packet of the stream type at `now`; may hold the
    // type back.
    void AccountSend(std::uint32_t streamType, std::uint32_t payloadLength, std::uint32_t now);
    // Clears the type's hold (before accounting a new send).
    void ClearWait(std::uint32_t streamType);
    // Milliseconds the type is still held back at `now`; 0 when it may send.
    std::uint32_t RemainingWait(std::uint32_t streamType, std::uint32_t now) const;

    Counters GetCounters() const;

private:
    struct Sample
    {
        std::uint32_t tick;
        std::uint32_t size;
    };
    struct Window
    {
        std::uint32_t limit = 0;
        std::uint64_t bytes = 0;
        std::deque<Sample> samples;
    };

    void HoldUntil(std::uint32_t streamType, std::uint32_t until, std::uint32_t now);

    mutable std::mutex m_limitsMutex;
    std::wstring m_text;
    bool m_textSet = false;
    std::map<std::uint32_t, Window> m_windows;
    Counters m_counters;

    mutable std::mutex m_waitMutex;
    std::map<std::uint32_t, std::uint32_t> m_waitUntil;
};

}  // namespace klnetwork
