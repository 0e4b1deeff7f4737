#include "network/ipc/PartnerTextStore.h"

#include "network/ipc/IoServiceTimer.h"

namespace klnetwork
{

std::shared_ptr<PartnerTextStore> PartnerTextStore::Create(TimerFactory timers, Clock now)
{
    return std::shared_ptr<PartnerTextStore>(
        new PartnerTextStore(std::move(timers), std::move(now)));
}

PartnerTextStore::PartnerTextStore(TimerFactory timers, Clock now)
    : m_timers(std::move(timers)), m_now(std::move(now))
{
}

void PartnerTextStore::StorePartnerText(const std::wstring& text, std::uint32_t keyA,
                                        std::uint32_t keyB)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_texts.empty())
    {
        StartSweepLocked();
    }
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(m_now());
    m_texts[{keyA, keyB}] = {text, now};
}

void PartnerTextStore::Sweep()
{
    TimerHandle finished;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = m_now();
    for (auto entry = m_texts.begin(); entry != m_texts.end();)
    {
        if (now - entry->second.second > kMaximumAge)
        {
            entry = m_texts.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
    // The handle of the timer that has just run is released outside the
    // call that runs it.
    finished = std::move(m_timer);
    if (!m_texts.empty())
    {
        StartSweepLocked();
    }
}

std::wstring PartnerTextStore::TakePartnerText(std::uint32_t keyA, std::uint32_t keyB)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto entry = m_texts.find({keyA, keyB});
    if (entry == m_texts.end())
    {
        return std::wstring();
    }
    std::wstring text = std::move(entry->second.first);
    m_texts.erase(entry);
    StopTimerIfEmptyLocked();
    return text;
}

void PartnerTextStore::RemovePartnerText(std::uint32_t keyA, std::uint32_t keyB)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.erase({keyA, keyB});
    StopTimerIfEmptyLocked();
}

void PartnerTextStore::ClearPartnerTexts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.clear();
    m_timer.reset();
}

std::size_t PartnerTextStore::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts.size();
}

void PartnerTextStore::StartSweepLocked()
{
    const std::weak_ptr<PartnerTextStore> weak = weak_from_this();
    m_timer = m_timers(kMaximumAge,
                       [weak]
                       {
                           if (const auto store = weak.lock())
                           {
                               store->Sweep();
                           }
                       });
}

void PartnerTextStore::StopTimerIfEmptyLocked()
{
    if (m_texts.empty())
    {
        m_timer.reset();
    }
}

std::shared_ptr<PartnerTextStore> GetPartnerTextStore()
{
    static const std::shared_ptr<PartnerTextStore> store = PartnerTextStore::Create(
        StartIoServiceTimer, [] { return std::chrono::system_clock::now(); });
    return store;
}

}  // namespace klnetwork
