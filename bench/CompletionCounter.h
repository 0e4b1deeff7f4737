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
    long long awaited = 0;  // the total the driving thread waits for

    // Wakes the driving thread only when its total is reached: a wake-up per
    // command would measure the scheduler rather than the route.
    void Add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++received;
        if (received == awaited)
        {
            changed.notify_all();
        }
    }
    // Whether the total was reached within the limit; a route that loses
    // work must end the run with an error rather than wait for ever.
    bool WaitFor(long long count, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mutex);
        awaited = count;
        return changed.wait_for(lock, limit, [&] { return received >= count; });
    }
};

}  // namespace klbench
