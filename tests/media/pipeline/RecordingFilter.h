#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "media/pipeline/stages/IFilter.h"

namespace kltest
{

// The end of a chain under test: keeps every unit it receives with the
// thread that delivered it, and notices when two calls overlap.
class RecordingFilter : public MultimediaPipeline::ISinkFilter
{
public:
    void Process(const MultimediaPipeline::DataPtr& unit) override
    {
        if (m_inside.exchange(true))
        {
            m_overlapped = true;
        }
        std::this_thread::sleep_for(m_delay);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_units.push_back(unit);
            m_threads.push_back(std::this_thread::get_id());
        }
        m_inside = false;
        m_changed.notify_all();
    }
    void Reset() override { ++m_resets; }

    // Waits (at most ten seconds) until `count` units have arrived.
    std::vector<MultimediaPipeline::DataPtr> WaitForUnits(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_units.size() >= count; });
        return m_units;
    }
    std::vector<MultimediaPipeline::DataPtr> Units()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_units;
    }
    std::vector<std::thread::id> Threads()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    bool Overlapped() const { return m_overlapped; }
    int Resets() const { return m_resets; }
    void SetDelay(std::chrono::microseconds delay) { m_delay = delay; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<MultimediaPipeline::DataPtr> m_units;
    std::vector<std::thread::id> m_threads;
    std::atomic<bool> m_inside{false};
    std::atomic<bool> m_overlapped{false};
    std::atomic<int> m_resets{0};
    std::chrono::microseconds m_delay{0};
};

}  // namespace kltest
