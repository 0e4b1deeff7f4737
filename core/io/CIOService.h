#pragma once

#include <chrono>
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

// Runs `service` until its run loop returns normally. An exception that a
// handler lets escape leaves run(); it is logged under `threadName` and the
// loop is entered again, so one faulty handler does not stop the handlers
// queued after it.
void RunIOServiceUntilDone(boost::asio::io_context& service, const std::wstring& threadName);

// The process-wide asynchronous I/O service and the worker threads that run
// it. Every asynchronous object of the program creates its strands, sockets
// and timers on Instance() and does its work as handlers on the workers.
// All members are static; the program uses only CIOService (one worker), and
// several objects rely on that single thread to share state between strands.
//
// Lifecycle: Instance() creates the service on its first call; Shutdown()
// lets the workers finish and joins them; Destroy() frees the service, after
// which Instance() returns null for good. Shutdown() and Destroy() each run at
// most once, must be called from a thread other than a worker, and must not
// race with Instance(). Objects owning strands, sockets or timers on the
// service must be released before Destroy().
//
// At exit: the program shuts the service down itself before it returns from
// main. A process that exits without (a tool, a test, a fuzzer) gets the same
// Shutdown() from a handler that creating the service registers with
// std::atexit, so the workers are joined before any static object made before
// the service goes (the logger, the connection registry, which are made at
// load for that reason); an exit on a worker thread skips it, since a worker
// cannot join itself.
//
// A handler that throws does not end the process: the worker logs the
// exception at the error level and goes on with the next handler.
template <unsigned ThreadCount>
class CIOServiceTemplate
{
public:
    // How long Shutdown() waits for each worker before it stops the service.
    static constexpr std::chrono::milliseconds kWorkerStopLimit{5000};

    CIOServiceTemplate() = delete;

    static boost::asio::io_context* Instance();

    // Releases the work object, waits for each worker up to `workerStopLimit`
    // (then stops the service so that the run loop returns after the running
    // handler) and joins the workers. The limit is a parameter only so that
    // tests can shorten it; the program always uses kWorkerStopLimit.
    // Called on a worker thread, it throws std::system_error with
    // resource_deadlock_would_occur.
    static void Shutdown(std::chrono::milliseconds workerStopLimit = kWorkerStopLimit);

    // Frees the service; handlers still queued are destroyed without running.
    static void Destroy();

    // The name of the calling worker thread ("IOServiceWorker_0_0"), or an
    // empty text when the caller is not one of the workers.
    static std::wstring CurrentWorkerName();

private:
    class WorkObject;

    static void CreateOnce();
    static void ShutdownAtExit();
    static void Stop(std::chrono::milliseconds workerStopLimit);
    static bool IsWorkerThread();

    static std::unique_ptr<boost::asio::io_context> s_service;
    static std::unique_ptr<WorkObject> s_work;
    static std::unique_ptr<std::vector<std::unique_ptr<CThread>>> s_threads;
    static std::once_flag s_createFlag;
    static std::once_flag s_shutdownFlag;
    static std::once_flag s_destroyFlag;
};

extern template class CIOServiceTemplate<1>;

using CIOService = CIOServiceTemplate<1>;

}  // namespace klhelper
