/*
 * Keeps pending callbacks in a map ordered by key, while one thread expires those whose deadline
 * has passed. Add, Take and TakeGroupIf change the map under m_mutex and set the event, so that
 * the thread scans again and works out a new sleep. Whoever moves an entry out of the map under
 * that lock delivers its outcome after releasing it, so an answer, a time-out and a cancellation
 * cannot all claim the same entry.
 */
#include "app/dispatch/CTimedCallback.h"

#include <algorithm>
#include <limits>

#include "core/system/SystemInformation.h"
#include "core/threads/CThread.h"

namespace klclientbase
{

namespace
{
using Clock = CTimedCallbackBase::Clock;

// The longest the thread sleeps while entries are pending.
constexpr std::chrono::hours kLongestWait(100);

// A negative time-out needs no case of its own: -5 at clock time 100 s gives 95 s, which the next
// scan finds already past.
Clock::time_point DeadlineAfter(std::int32_t timeoutSeconds)
{
    if (timeoutSeconds == 0)
    {
        return CTimedCallbackBase::Never;
    }
    return Clock::now() + std::chrono::seconds(timeoutSeconds);
}
}  // namespace

CTimedCallback::CTimedCallback() = default;

CTimedCallback::~CTimedCallback()
{
    std::shared_ptr<klhelper::CThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        thread = std::move(m_thread);
        if (thread)
        {
            m_wakeUp.Set(kStop, true);
        }
    }
    // Joined without m_mutex, because Run must take that mutex to see m_stopped and return;
    // holding it here would deadlock.
    if (thread)
    {
        thread->Join();
    }
}

CTimedCallback::Key CTimedCallback::Add(std::int32_t group, std::int32_t commandId,
                                        CallbackPointer callback, std::int32_t timeoutSeconds)
{
    if (!callback)
    {
        return Key(0, 0);
    }
    const Key key(group, commandId);
    CallbackPointer replaced;
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        refused = m_stopped;
        if (!refused)
        {
            if (!m_thread)
            {
                StartThreadLocked();
            }
            // Set under the same lock as the insertion, since Run reads a missing deadline as
            // "now" and would expire the callback at once.
            callback->SetDeadline(DeadlineAfter(timeoutSeconds));
            // For a new key, operator[] first creates an empty pointer, so `replaced` is null
            // unless an entry was pending.
            replaced = std::exchange(m_entries[key], callback);
            m_wakeUp.Set(kWakeUp, true);
        }
    }
    if (refused)
    {
        DeliverCancel(*callback);
        return Key(0, 0);
    }
    // Adding the same callback again under its key only renews the deadline; cancelling it here
    // would end a wait that goes on.
    if (replaced && replaced != callback)
    {
        // Its waiter hears that its wait is over instead of waiting for ever.
        DeliverCancel(*replaced);
    }
    return key;
}

void CTimedCallback::StartThreadLocked()
{
    // The caller holds m_mutex, so the new thread's first scan waits until Add has stored its
    // entry.
    auto thread = std::make_shared<klhelper::CThread>([this] { Run(); });
    thread->Start();
    m_thread = std::move(thread);
}

CTimedCallback::CallbackPointer CTimedCallback::Take(std::int32_t group, std::int32_t commandId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(Key(group, commandId));
    if (found == m_entries.end())
    {
        return nullptr;
    }
    CallbackPointer callback = std::move(found->second);
    m_entries.erase(found);
    m_wakeUp.Set(kWakeUp, true);
    return callback;
}

void CTimedCallback::Remove(std::int32_t group, std::int32_t commandId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The thread is not woken: at worst it wakes at the erased entry's deadline, finds nothing due
    // and sleeps again.
    m_entries.erase(Key(group, commandId));
}

std::vector<CTimedCallback::GroupEntry> CTimedCallback::GetGroup(std::int32_t group) const
{
    std::vector<GroupEntry> entries;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Pairs sort by group, then command ID, so for group 2 the scan starts at (2, smallest int32)
    // and ends at the first key of group 3 or higher.
    for (auto it = m_entries.lower_bound(Key(group, std::numeric_limits<std::int32_t>::min()));
         it != m_entries.end() && it->first.first == group; ++it)
    {
        entries.emplace_back(it->second, it->first.second);
    }
    return entries;
}

std::vector<CTimedCallback::GroupEntry> CTimedCallback::TakeGroupIf(std::int32_t group,
                                                                    const Match& match)
{
    std::vector<GroupEntry> taken;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.lower_bound(Key(group, std::numeric_limits<std::int32_t>::min()));
    while (it != m_entries.end() && it->first.first == group)
    {
        if (match(*it->second))
        {
            taken.emplace_back(std::move(it->second), it->first.second);
            it = m_entries.erase(it);
        }
        else
        {
            ++it;
        }
    }
    if (!taken.empty())
    {
        m_wakeUp.Set(kWakeUp, true);
    }
    return taken;
}

void CTimedCallback::Stop()
{
    std::vector<CallbackPointer> cancelled;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_entries)
        {
            cancelled.push_back(std::move(entry.second));
        }
        m_entries.clear();
        m_stopped = true;
        if (m_thread)
        {
            m_wakeUp.Set(kStop, true);
        }
    }
    // Out of the registry already, so nothing else can deliver to them.
    for (const CallbackPointer& callback : cancelled)
    {
        DeliverCancel(*callback);
    }
    cancelled.clear();

    // A concurrent second Stop waits here until the first has joined, then finds m_thread empty
    // and returns.
    std::lock_guard<std::mutex> joinLock(m_joinMutex);
    std::shared_ptr<klhelper::CThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        thread = m_thread;
    }
    if (thread)
    {
        thread->Join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_thread.reset();
    }
}

void CTimedCallback::Run()
{
    klhelper::LogThreadName(L"TimedCallback");
    for (;;)
    {
        const Clock::time_point now = Clock::now();
        Clock::time_point wakeLimit = now + kLongestWait;
        std::vector<CallbackPointer> expired;
        bool pending = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped)
            {
                return;
            }
            for (auto it = m_entries.begin(); it != m_entries.end();)
            {
                // One `now` serves the whole scan. With entries due in 5 s and 30 s, wakeLimit
                // becomes now + 5 s; entries without a time-out leave it at the 100-hour cap.
                const Clock::time_point deadline = it->second->GetDeadline().value_or(now);
                if (deadline > now)
                {
                    wakeLimit = std::min(wakeLimit, deadline);
                    ++it;
                }
                else
                {
                    expired.push_back(std::move(it->second));
                    it = m_entries.erase(it);
                }
            }
            pending = !m_entries.empty();
        }
        for (const CallbackPointer& callback : expired)
        {
            DeliverTimeout(*callback);
        }
        // The vector would otherwise live through the wait below and keep the finished callbacks
        // alive for as long as the thread sleeps.
        expired.clear();

        // The clock is read again because the handlers took time: a deadline 5 s after the scan
        // leaves a 3 s wait if they ran for 2 s. With no entries there is no limit, and the next
        // Add wakes the thread.
        const std::int32_t woken =
            pending ? m_wakeUp.Wait(std::chrono::duration_cast<klhelper::CEvent::Timeout>(
                          wakeLimit - Clock::now()))
                    : m_wakeUp.Wait();
        if (woken == kStop)
        {
            return;
        }
    }
}

CTimedCallback& GetProcessTimedCallbacks()
{
    // Built on the first call, which C++ makes thread-safe; its destructor at process exit joins
    // the thread without notifying entries.
    static CTimedCallback registry;
    return registry;
}

}  // namespace klclientbase
