#pragma once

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
    void WaitFor(long long count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return received >= count; });
    }
};

}  // namespace klbench
