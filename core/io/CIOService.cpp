/*
 * Creates one shared io_context on first use, runs it on ThreadCount threads and takes it down in
 * two separate stages. Instance starts everything, and a work guard keeps the run loops alive
 * while no handler is queued. Shutdown drops that guard so that the loops can drain and return,
 * then joins and frees the threads; the io_context itself lives on until Destroy. Once-flags let
 * each stage run at most once.
 */
#include "core/io/CIOService.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <system_error>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/threads/CThread.h"

namespace klhelper
{

namespace
{

// Numbers the worker threads of every service across the process.
std::atomic<unsigned> g_workerCounter{0};

thread_local std::wstring t_workerName;

// The body of worker `index` of the service numbered `counter`.
void RunWorker(boost::asio::io_context& service, unsigned counter, unsigned index)
{
    t_workerName = (LogFormat(L"IOServiceWorker_%1%_%2%") % counter % index).Str();
    LogThreadName(t_workerName);
    RunIOServiceUntilDone(service, t_workerName);
}

}  // namespace

void RunIOServiceUntilDone(boost::asio::io_context& service, const std::wstring& workerName)
{
    // A normal return of run() means that the service ran out of work or was stopped, and ends the
    // loop. After an exception run() may be entered again without restart(), since leaving it that
    // way does not put the service in the stopped state.
    for (;;)
    {
        try
        {
            service.run();
            return;
        }
        catch (const std::exception& exception)
        {
            LogException(LogFormat(L"%1%: a handler threw") % workerName, exception);
        }
        catch (...)
        {
            Log(LogFormat(L"%1%: a handler threw an unknown exception") % workerName,
                LogLevelError);
        }
    }
}

template <unsigned ThreadCount>
class CIOServiceTemplate<ThreadCount>::WorkObject
{
public:
    explicit WorkObject(boost::asio::io_context& service) : m_guard(service.get_executor()) {}

private:
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
};

template <unsigned ThreadCount>
boost::asio::io_context* CIOServiceTemplate<ThreadCount>::Instance()
{
    std::call_once(s_createFlag, &CIOServiceTemplate::CreateOnce);
    return s_service.get();
}

template <unsigned ThreadCount>
void CIOServiceTemplate<ThreadCount>::CreateOnce()
{
    s_service = std::make_unique<boost::asio::io_context>();
    // The guard must exist before the first worker starts: run() on a service without work returns
    // at once, and that thread would end.
    s_work = std::make_unique<WorkObject>(*s_service);
    s_threads = std::make_unique<std::vector<std::unique_ptr<CThread>>>();
    s_threads->reserve(ThreadCount);
    for (unsigned index = 0; index < ThreadCount; ++index)
    {
        // The counter advances per thread, not per service: the first worker of the process is
        // IOServiceWorker_0_0, and a second one of the same service could be IOServiceWorker_1_1.
        const unsigned counter = g_workerCounter.fetch_add(1);
        auto worker = std::make_unique<CThread>([service = s_service.get(), counter, index]
                                                { RunWorker(*service, counter, index); });
        worker->Start();
        s_threads->push_back(std::move(worker));
    }
    // The static members go only after every object that was made before
    // this call; without the hook the workers would still run while those go
    // (and the threads' destructor would wait for ever on the work object).
    std::atexit(&CIOServiceTemplate::ShutdownAtExit);
}

template <unsigned ThreadCount>
void CIOServiceTemplate<ThreadCount>::ShutdownAtExit()
{
    // After an explicit Shutdown the thread list is gone, so this test passes, and the spent
    // once-flag turns the call below into a no-op.
    if (!IsWorkerThread())
    {
        Shutdown();
    }
}

template <unsigned ThreadCount>
void CIOServiceTemplate<ThreadCount>::Shutdown(std::chrono::milliseconds workerStopLimit)
{
    // Checked before the once-flag so that a wrong call leaves Shutdown to
    // the right thread.
    if (IsWorkerThread())
    {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "CIOService::Shutdown called on a worker thread");
    }
    std::call_once(s_shutdownFlag,
                   [workerStopLimit]
                   {
                       // The guard goes first, because with it in place run() would not return by
                       // itself and the wait in Stop would use up its whole limit. The threads are
                       // freed only after Stop has joined them.
                       s_work.reset();
                       Stop(workerStopLimit);
                       s_threads.reset();
                   });
}

template <unsigned ThreadCount>
void CIOServiceTemplate<ThreadCount>::Stop(std::chrono::milliseconds workerStopLimit)
{
    if (!s_threads)
    {
        return;
    }
    for (const auto& worker : *s_threads)
    {
        // The limit counts for each worker in turn, so two workers could take up to twice the
        // limit. After stop(), run() returns without running the handlers still queued; they stay
        // in the service until Destroy.
        if (!worker->WaitForEnd(workerStopLimit))
        {
            Log(LogFormat(L"CIOService::Stop(): IOservice(%1%) did not shutdown in %2%ms. "
                          L"Terminate program.") %
                    ThreadCount % workerStopLimit.count(),
                LogLevelCritical);
            s_service->stop();
        }
    }
    for (const auto& worker : *s_threads)
    {
        worker->Join();
    }
}

// Call this only after Shutdown, since the workers use the service through a raw pointer. The
// create flag stays spent, so a service that was once made is not made again and Instance returns
// null.
template <unsigned ThreadCount>
void CIOServiceTemplate<ThreadCount>::Destroy()
{
    std::call_once(s_destroyFlag,
                   []
                   {
                       if (s_service)
                       {
                           s_service->restart();
                       }
                       s_service.reset();
                   });
}

template <unsigned ThreadCount>
std::wstring CIOServiceTemplate<ThreadCount>::CurrentWorkerName()
{
    return t_workerName;
}

template <unsigned ThreadCount>
bool CIOServiceTemplate<ThreadCount>::IsWorkerThread()
{
    if (!s_threads)
    {
        return false;
    }
    for (const auto& worker : *s_threads)
    {
        if (worker->IsOwnThread())
        {
            return true;
        }
    }
    return false;
}

template <unsigned ThreadCount>
std::unique_ptr<boost::asio::io_context> CIOServiceTemplate<ThreadCount>::s_service;
template <unsigned ThreadCount>
std::unique_ptr<typename CIOServiceTemplate<ThreadCount>::WorkObject>
    CIOServiceTemplate<ThreadCount>::s_work;
template <unsigned ThreadCount>
std::unique_ptr<std::vector<std::unique_ptr<CThread>>> CIOServiceTemplate<ThreadCount>::s_threads;
template <unsigned ThreadCount>
std::once_flag CIOServiceTemplate<ThreadCount>::s_createFlag;
template <unsigned ThreadCount>
std::once_flag CIOServiceTemplate<ThreadCount>::s_shutdownFlag;
template <unsigned ThreadCount>
std::once_flag CIOServiceTemplate<ThreadCount>::s_destroyFlag;

template class CIOServiceTemplate<1>;

}  // namespace klhelper
