#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace boost
{
namespace asio
{
class io_context;
}
}  // namespace boost

namespace klhelper
{
class CThread;
}

namespace MultimediaPipeline
{

// The threads on which asynchronous pipes, fusion pipes and asynchronous
// clocks run: one I/O service run by a fixed number of threads. Stages never
// post to it directly; they make strands on GetIoService().
//
// Create() hands the pool out in a shared pointer whose deleter stops it on
// the core library's I/O worker, so a handler of the pool may drop the last
// reference without joining its own thread. A handler that throws is logged
// at the error level and its thread runs on.
class ThreadPool : public std::enable_shared_from_this<ThreadPool>
{
public:
    // How long StopThreads waits for each thread before it stops the service.
    static constexpr std::chrono::milliseconds kThreadStopLimit{100};

    static std::shared_ptr<ThreadPool> Create(unsigned threadCount, const std::wstring& name);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Threads copy this pointer, so strands made on it stay usable until the
    // last thread has ended.
    std::shared_ptr<boost::asio::io_context> GetIoService() const { return m_service; }

    // Lets the threads finish the queued handlers, waits kThreadStopLimit for
    // each (then abandons what is queued) and joins them. Never call it on a
    // thread of this pool.
    void StopThreads();

    // StopThreads of every pool that lives, for the program's shutdown: no
    // pool thread may run on into the exit handlers, which free what its
    // handlers use. A pool stopped so keeps what is posted to it unrun.
    // Main thread (never a pool's); returns when every thread has ended.
    static void StopAll();

    // A unit of the pipeline's work, counted from its post until the token
    // goes: the pipes hold one in each unit they post, the owners of
    // strands on the pool in each step. Any thread.
    std::shared_ptr<void> BeginWork();
    // Waits until no counted work is queued or running (work that running
    // work posts counts before the running work ends), at most `limit`;
    // true when the pool became idle. Timers that have not fired yet are no
    // work. Never call it on a thread of this pool.
    bool WaitUntilIdle(std::chrono::milliseconds limit);

private:
    struct WorkGuard;

    explicit ThreadPool(const std::wstring& name);
    void StartThreads(unsigned count);
    // `prefix` is given at the start, so that a thread whose pool went away
    // before it ran still names the pool in its last line.
    static void RunThread(unsigned index, const std::weak_ptr<ThreadPool>& weakPool,
                          const std::wstring& prefix);

    std::shared_ptr<boost::asio::io_context> m_service;
    std::unique_ptr<WorkGuard> m_work;
    // Guards the threads and the log prefix.
    std::mutex m_mutex;
    std::vector<std::shared_ptr<klhelper::CThread>> m_threads;
    std::wstring m_logPrefix;

    // The counted work (BeginWork), shared with the tokens, which may
    // outlive the pool.
    struct PendingWork
    {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t count = 0;
    };
    const std::shared_ptr<PendingWork> m_pending = std::make_shared<PendingWork>();
};

}  // namespace MultimediaPipeline
