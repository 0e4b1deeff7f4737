#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kltest
{

// Stands for the main loop in tests: work handed to Executor() from any
// thread is queued and runs only when the test thread calls RunNext or
// RunAll.
class QueueExecutor
{
public:
    using Work = std::function<void()>;

    std::function<void(Work)> Executor()
    {
        return [this](Work work)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(work));
            m_arrived.notify_all();
        };
    }

    // Waits up to `timeout` for work and runs one unit; false when none came.
    bool RunNext(std::chrono::milliseconds timeout)
    {
        Work work;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_arrived.wait_for(lock, timeout, [this] { return !m_queue.empty(); }))
            {
                return false;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
        return true;
    }

    // Runs what is queued now; the number of units run.
    int RunAll()
    {
        int count = 0;
        while (RunNext(std::chrono::milliseconds(0)))
        {
            ++count;
        }
        return count;
    }

    std::size_t Pending()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Work> m_queue;
};

}  // namespace kltest
