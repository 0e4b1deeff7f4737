#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace klnetwork
{

// Texts kept for a short while under a pair of numbers, so that a later
// step of the meeting authentication can pick them up: a sweep every 60
// seconds removes what is older than 60 seconds, so a text lives between
// 60 and about 120 seconds. The sweep runs only while something is stored.
//
// Threads: any thread; one mutex guards the texts, the timer's function
// takes it too. The timer holds only a weak reference to the store.
class PartnerTextStore : public std::enable_shared_from_this<PartnerTextStore>
{
public:
    using TimerHandle = std::shared_ptr<void>;
    using TimerFactory =
        std::function<TimerHandle(std::chrono::milliseconds, std::function<void()>)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::chrono::seconds kMaximumAge{60};

    static std::shared_ptr<PartnerTextStore> Create(TimerFactory timers, Clock now);

    void StorePartnerText(const std::wstring& text, std::uint32_t keyA, std::uint32_t keyB);
    // Removes and returns the text; empty when none.
    std::wstring TakePartnerText(std::uint32_t keyA, std::uint32_t keyB);
    void RemovePartnerText(std::uint32_t keyA, std::uint32_t keyB);
    // Stops the sweep and forgets every text.
    void ClearPartnerTexts();
    std::size_t Size() const;

private:
    PartnerTextStore(TimerFactory timers, Clock now);
    void Sweep();
    void StartSweepLocked();
    void StopTimerIfEmptyLocked();

    const TimerFactory m_timers;
    const Clock m_now;
    mutable std::mutex m_mutex;
    std::map<std::pair<std::uint32_t, std::uint32_t>,
             std::pair<std::wstring, std::chrono::system_clock::time_point>>
        m_texts;
    TimerHandle m_timer;
};

// The process's store, with its sweep on the I/O service.
std::shared_ptr<PartnerTextStore> GetPartnerTextStore();

}  // namespace klnetwork
