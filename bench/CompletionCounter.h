#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace klbench
{

// Counts what a receiving thread has handled; the driving thread waits
// until a total is reached. Any thread.
struct CompletionCounter
{
    std::mutex mutex;
    std::condition_variable changed;
    long long received = 0;

    void Add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++received;
        changed.notify_all();
    }
    // Whether the total was reached within the limit; a route that loses
    // work must end the run with an error rather than wait for ever.
    bool WaitFor(long long count, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return received >= count; });
    }
};

}  // namespace klbench
