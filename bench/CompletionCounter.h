#pragma once

#include <atomic>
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
    std::atomic<long long> received{0};
    std::atomic<long long> awaited{0};  // the total the driving thread waits for
    // When the addition that reached the awaited total ran, on the adding
    // thread: what the work took without the driving thread's wake-up.
    // Written under the lock before the wake, so read it after WaitFor.
    std::chrono::steady_clock::time_point reached{};

    // One atomic addition; the lock and the wake-up only for the addition
    // that reaches the driving thread's total. A lock for each item would
    // put the counter's own contention between the threads that hand items
    // in, and a wake-up for each the scheduler, into what a row measures.
    void Add(long long count = 1)
    {
        const long long before = received.fetch_add(count);
        const long long total = awaited.load();
        if (before < total && before + count >= total)
        {
            const auto now = std::chrono::steady_clock::now();
            const std::lock_guard<std::mutex> lock(mutex);
            reached = now;
            changed.notify_all();
        }
    }
    // The total the next wait is for, told before the work that reaches it
    // starts, so that `reached` is stamped even where the work is done
    // before the driving thread comes to wait.
    void Expect(long long count) { awaited.store(count); }
    // Whether the total was reached within the limit; a route that loses
    // work must end the run with an error rather than wait for ever. The
    // total is stored before the count is read and the count added before
    // the total is read (both sequentially consistent), so either this
    // thread sees the count reached or the adding one sees the total and
    // wakes it, under the lock that the wait holds until it sleeps.
    bool WaitFor(long long count, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mutex);
        awaited.store(count);
        return changed.wait_for(lock, limit, [&] { return received.load() >= count; });
    }
};

}  // namespace klbench
