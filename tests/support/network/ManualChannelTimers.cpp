#include "tests/support/network/ManualChannelTimers.h"

#include <algorithm>
#include <vector>

namespace kltest
{

class ManualChannelTimers::ManualCall : public klencrypt::SecureChannelTimers::ScheduledCall
{
public:
    explicit ManualCall(Call call) : m_call(std::move(call)) {}
    ~ManualCall() override { Cancel(); }

    void Cancel() override { Run(false); }

    void Run(bool expired)
    {
        Call call;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            call = std::move(m_call);
            m_call = nullptr;
        }
        if (call)
        {
            call(expired);
        }
    }

private:
    std::mutex m_mutex;
    Call m_call;
};

ManualChannelTimers::ManualChannelTimers(std::uint64_t startMilliseconds) : m_now(startMilliseconds)
{
}

ManualChannelTimers::~ManualChannelTimers() = default;

std::uint64_t ManualChannelTimers::NowMilliseconds()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

std::shared_ptr<klencrypt::SecureChannelTimers::ScheduledCall> ManualChannelTimers::Schedule(
    std::chrono::milliseconds delay, Call call)
{
    auto scheduled = std::make_shared<ManualCall>(std::move(call));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Calls whose owners gave them up are dropped now and then (not only when
    // the clock passes them), so that a clock that stands still does not
    // keep every call ever made.
    if (m_calls.size() >= m_sweepAt)
    {
        for (auto entry = m_calls.begin(); entry != m_calls.end();)
        {
            entry = entry->second.expired() ? m_calls.erase(entry) : std::next(entry);
        }
        m_sweepAt = std::max(kFirstSweep, 2 * m_calls.size());
    }
    const std::uint64_t due = m_now + static_cast<std::uint64_t>(delay.count());
    m_calls.emplace(std::make_pair(due, m_sequence++), scheduled);
    return scheduled;
}

void ManualChannelTimers::Advance(std::chrono::milliseconds step)
{
    std::uint64_t target = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = m_now + static_cast<std::uint64_t>(step.count());
    }
    for (;;)
    {
        std::shared_ptr<ManualCall> next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            while (!m_calls.empty() && m_calls.begin()->first.first <= target)
            {
                const auto first = m_calls.begin();
                m_now = std::max(m_now, first->first.first);
                next = first->second.lock();
                m_calls.erase(first);
                if (next)
                {
                    break;
                }
            }
            if (!next)
            {
                m_now = target;
                return;
            }
        }
        next->Run(true);
    }
}

std::size_t ManualChannelTimers::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t count = 0;
    for (const auto& entry : m_calls)
    {
        if (!entry.second.expired())
        {
            ++count;
        }
    }
    return count;
}

}  // namespace kltest
