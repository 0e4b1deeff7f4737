#include "media/pipeline/threads/ThreadPool.h"

#include <pthread.h>

#include <algorithm>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/threads/CThread.h"
#include "platform/process/ThreadPriority.h"

namespace MultimediaPipeline
{

using klhelper::Log;
using klhelper::LogFormat;

struct ThreadPool::WorkGuard
{
    explicit WorkGuard(boost::asio::io_context& service) : guard(service.get_executor()) {}

    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
};

namespace
{

// Runs the service until its run loop returns normally; a handler that
// throws is logged and the loop entered again, so one faulty handler does
// not take a thread away from the pool for good.
void RunService(boost::asio::io_context& service, const std::wstring& threadName)
{
    while (!service.stopped())
    {
        try
        {
            boost::system::error_code error;
            service.run(error);
            if (error)
            {
                throw boost::system::system_error(error);
            }
            return;
        }
        catch (const std::exception& exception)
        {
            klhelper::LogException(LogFormat(L"%1%: a handler threw") % threadName, exception);
        }
        catch (...)
        {
            Log(LogFormat(L"%1%: a handler threw an unknown exception") % threadName,
                klhelper::LogLevelError);
        }
    }
}

// Every pool made, for StopAll; expired entries go when the next pool is
// made. Never destroyed: a pool may go during the exit handlers.
struct PoolRegistry
{
    std::mutex mutex;
    std::vector<std::weak_ptr<ThreadPool>> pools;
};

PoolRegistry& Registry()
{
    static auto* const registry = new PoolRegistry;
    return *registry;
}

void Register(const std::shared_ptr<ThreadPool>& pool)
{
    PoolRegistry& registry = Registry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    auto& pools = registry.pools;
    pools.erase(
        std::remove_if(pools.begin(), pools.end(),
                       [](const std::weak_ptr<ThreadPool>& each) { return each.expired(); }),
        pools.end());
    pools.push_back(pool);
}

// Stops the pool away from its own threads, then frees it.
void ShutDown(ThreadPool* pool)
{
    boost::asio::io_context* coreService = klhelper::CIOService::Instance();
    if (coreService == nullptr)
    {
        pool->StopThreads();
        delete pool;
        return;
    }
    boost::asio::post(*coreService,
                      [pool]
                      {
                          pool->StopThreads();
                          delete pool;
                      });
}

}  // namespace

ThreadPool::ThreadPool(const std::wstring& name)
    : m_service(std::make_shared<boost::asio::io_context>()),
      m_work(std::make_unique<WorkGuard>(*m_service)),
      m_logPrefix((LogFormat(L"%1%ThreadPool:") % name).Str())
{
}

ThreadPool::~ThreadPool() = default;

std::shared_ptr<ThreadPool> ThreadPool::Create(unsigned threadCount, const std::wstring& name)
{
    std::shared_ptr<ThreadPool> pool(new ThreadPool(name), &ShutDown);
    pool->StartThreads(threadCount);
    Register(pool);
    return pool;
}

void ThreadPool::StopAll()
{
    std::vector<std::shared_ptr<ThreadPool>> living;
    {
        PoolRegistry& registry = Registry();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        for (const std::weak_ptr<ThreadPool>& each : registry.pools)
        {
            if (auto pool = each.lock())
            {
                living.push_back(std::move(pool));
            }
        }
    }
    // Outside the lock: a handler that the stop lets finish may make a pool.
    for (const std::shared_ptr<ThreadPool>& pool : living)
    {
        pool->StopThreads();
    }
}

void ThreadPool::StartThreads(unsigned count)
{
    const std::weak_ptr<ThreadPool> weakPool = shared_from_this();
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_threads.reserve(m_threads.size() + count);
    for (unsigned index = 0; index < count; ++index)
    {
        auto thread = std::make_shared<klhelper::CThread>([index, weakPool, prefix = m_logPrefix]
                                                          { RunThread(index, weakPool, prefix); });
        m_threads.push_back(thread);
        thread->Start();
    }
}

void ThreadPool::RunThread(unsigned index, const std::weak_ptr<ThreadPool>& weakPool,
                           const std::wstring& prefix)
{
    std::wstring threadName;
    std::shared_ptr<boost::asio::io_context> service;
    if (std::shared_ptr<ThreadPool> pool = weakPool.lock())
    {
        // Waits for StartThreads to finish.
        const std::lock_guard<std::mutex> lock(pool->m_mutex);
        threadName = (LogFormat(L"%1% Thread %2%") % prefix % index).Str();
        klhelper::LogThreadName(threadName);
        if (!klplatform::RaiseToHighestPriority(pthread_self()))
        {
            Log(LogFormat(L"%1%: unable to increase the thread priority") % threadName,
                klhelper::LogLevelWarning);
        }
        service = pool->m_service;
        // A running thread never keeps its pool alive: the pool goes away
        // when its users drop it.
    }
    if (service)
    {
        RunService(*service, threadName);
    }
    Log(LogFormat(L"%1%Ended") % prefix, klhelper::LogLevelVerbose);
}

void ThreadPool::StopThreads()
{
    m_work.reset();
    std::vector<std::shared_ptr<klhelper::CThread>> threads;
    std::wstring prefix;
    {
        // The waits below run outside the lock: a thread that has not yet
        // taken it for its set-up would otherwise never end.
        const std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
        prefix = m_logPrefix;
    }
    Log(LogFormat(L"%1%StopThreads") % prefix, klhelper::LogLevelInfo);
    for (const auto& thread : threads)
    {
        if (!thread->WaitForEnd(kThreadStopLimit))
        {
            Log(LogFormat(L"%1%Thread not finished after %2% ms") % prefix %
                    kThreadStopLimit.count(),
                klhelper::LogLevelError);
            m_service->stop();
        }
    }
    for (const auto& thread : threads)
    {
        thread->Join();
    }
    Log(LogFormat(L"%1%Stopped") % prefix, klhelper::LogLevelVerbose);
}

std::shared_ptr<void> ThreadPool::BeginWork()
{
    {
        const std::lock_guard<std::mutex> lock(m_pending->mutex);
        ++m_pending->count;
    }
    return std::shared_ptr<void>(nullptr,
                                 [pending = m_pending](void*)
                                 {
                                     const std::lock_guard<std::mutex> lock(pending->mutex);
                                     if (--pending->count == 0)
                                     {
                                         pending->idle.notify_all();
                                     }
                                 });
}

bool ThreadPool::WaitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_pending->mutex);
    return m_pending->idle.wait_for(lock, limit, [this] { return m_pending->count == 0; });
}

}  // namespace MultimediaPipeline
