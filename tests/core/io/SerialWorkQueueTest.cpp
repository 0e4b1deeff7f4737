#include "core/io/SerialWorkQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using klhelper::SerialWorkQueue;

// Waits until `count` handlers have told it, or a generous limit.
class Arrivals
{
public:
    void Arrive()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

TEST(SerialWorkQueueTest, RunsHandlersInOrderOneAtATimeOnAThreadOfItsOwn)
{
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onCallerThread{false};
    std::atomic<bool> notOnOwnThread{false};
    const auto caller = std::this_thread::get_id();
    Arrivals arrivals;
    {
        SerialWorkQueue queue(L"SerialWorkQueueTest");
        EXPECT_FALSE(queue.RunningInThisThread());
        for (int i = 0; i < 50; ++i)
        {
            queue.Post(
                [&, i]
                {
                    if (running.fetch_add(1) != 0)
                    {
                        overlapped = true;
                    }
                    onCallerThread = onCallerThread || std::this_thread::get_id() == caller;
                    notOnOwnThread = notOnOwnThread || !queue.RunningInThisThread();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    order.push_back(i);
                    running.fetch_sub(1);
                    arrivals.Arrive();
                });
        }
        ASSERT_TRUE(arrivals.WaitFor(50));
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onCallerThread);
    EXPECT_FALSE(notOnOwnThread);
}

TEST(SerialWorkQueueTest, DestructionRunsWhatIsQueuedAndAThrowingHandlerDoesNotStopTheRest)
{
    std::vector<int> ran;
    {
        SerialWorkQueue queue(L"SerialWorkQueueTest");
        // Holds the thread so that everything below is still queued when the
        // queue goes.
        queue.Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
        queue.Post([&] { ran.push_back(1); });
        queue.Post([] { throw std::runtime_error("a faulty handler"); });
        queue.Post([&] { ran.push_back(2); });
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(SerialWorkQueueTest, AHandlerMayReleaseTheLastHolderOfItsQueueAndTheRestStillRuns)
{
    auto queue = std::make_shared<SerialWorkQueue>(L"SerialWorkQueueTest");
    std::shared_ptr<SerialWorkQueue> holder = queue;
    queue.reset();
    Arrivals arrivals;
    std::atomic<bool> laterRan{false};
    std::mutex holderMutex;
    // The handler waits for this thread to leave Post.
    std::unique_lock<std::mutex> posting(holderMutex);
    holder->Post(
        [&]
        {
            std::lock_guard<std::mutex> lock(holderMutex);
            holder->Post(
                [&]
                {
                    laterRan = true;
                    arrivals.Arrive();
                });
            // The queue's destructor runs here, on its own thread.
            holder.reset();
        });
    posting.unlock();
    ASSERT_TRUE(arrivals.WaitFor(1));
    EXPECT_TRUE(laterRan);
}

}  // namespace
