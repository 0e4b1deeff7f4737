// Commands per second from the IPC endpoint's thread into a session's
// pseudo socket, read by a reader blocked in Receive on another thread, next
// to the same hand-over through a bare mutex-and-condition-variable queue.
// Each iteration hands over a batch and waits until the reader has taken all
// of it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/wire/BCommand.h"
#include "session/channel/CPseudoSocket.h"

namespace
{
constexpr int kBatch = 1000;

std::shared_ptr<klhelper::BCommand> SessionCommand()
{
    auto command = std::make_shared<klhelper::BCommand>(9, 4, nullptr);
    command->AddParamUInt(252, 4711);
    return command;
}

// Counts what the reader took; the producer waits on it after each batch.
struct ReadCount
{
    std::mutex mutex;
    std::condition_variable changed;
    long long count = 0;

    void Add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        changed.notify_all();
    }
    void WaitFor(long long target)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return count >= target; });
    }
};

void BM_PseudoSocketDeliverToBlockedReader(benchmark::State& state)
{
    const auto socket = klshared::CPseudoSocket::GetOrCreate(4711);
    const auto command = SessionCommand();
    ReadCount read;
    std::thread reader(
        [&]
        {
            std::shared_ptr<klhelper::BCommand> out;
            for (;;)
            {
                const int result = socket->Receive(out, true);
                if (result == 1)
                {
                    read.Add();
                }
                else if (result == 2 || result == 3)
                {
                    return;
                }
            }
        });
    long long delivered = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            socket->Deliver(command);
        }
        delivered += kBatch;
        read.WaitFor(delivered);
    }
    socket->Close(false);
    reader.join();
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_PseudoSocketDeliverToBlockedReader)->UseRealTime();

void BM_BareQueueToBlockedReader(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::shared_ptr<klhelper::BCommand>> queue;
    bool closed = false;
    const auto command = SessionCommand();
    ReadCount read;
    std::thread reader(
        [&]
        {
            for (;;)
            {
                std::unique_lock<std::mutex> lock(mutex);
                queued.wait(lock, [&] { return !queue.empty() || closed; });
                if (queue.empty())
                {
                    return;
                }
                queue.pop_front();
                lock.unlock();
                read.Add();
            }
        });
    long long delivered = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(command);
            }
            queued.notify_all();
        }
        delivered += kBatch;
        read.WaitFor(delivered);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    queued.notify_all();
    reader.join();
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_BareQueueToBlockedReader)->UseRealTime();

}  // namespace
