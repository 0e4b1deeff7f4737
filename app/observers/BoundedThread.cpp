/*
 * Runs a function on a new thread and signals its end through a promise, because std::thread
 * itself offers no join with a time limit. JoinWithin waits on the matching future to learn
 * whether the limit was kept, and then joins without a limit.
 */
#include "app/observers/BoundedThread.h"

#include <exception>
#include <utility>

#include "core/logging/Logging.h"

namespace klgui
{

BoundedThread::BoundedThread(std::function<void()> function)
{
    std::promise<void> finished;
    // The future must be taken before the promise moves into the lambda.
    m_finished = finished.get_future();
    m_thread = std::thread(
        [work = std::move(function), done = std::move(finished)]() mutable
        {
            // An exception that left the thread's function would end the process, so it is logged
            // here and the promise is still fulfilled below.
            try
            {
                work();
            }
            catch (const std::exception& exception)
            {
                klhelper::LogException(L"BoundedThread: the thread's function failed", exception);
            }
            catch (...)
            {
                klhelper::Log(L"BoundedThread: the thread's function failed",
                              klhelper::LogLevelError);
            }
            done.set_value();
        });
}

BoundedThread::~BoundedThread()
{
    if (!m_thread.joinable())
    {
        return;
    }
    if (IsOwnThread())
    {
        klhelper::Log(L"BoundedThread: destroyed on its own thread, which cannot join itself",
                      klhelper::LogLevelCritical);
        std::terminate();
    }
    JoinWithin(kDefaultJoinLimit);
}

bool BoundedThread::JoinWithin(std::chrono::milliseconds limit)
{
    if (!m_thread.joinable())
    {
        return true;
    }
    if (IsOwnThread())
    {
        klhelper::Log(L"BoundedThread: a thread cannot join itself", klhelper::LogLevelError);
        return false;
    }
    const bool inTime = m_finished.wait_for(limit) == std::future_status::ready;
    if (!inTime)
    {
        klhelper::Log(klhelper::LogFormat(L"BoundedThread: thread did not end within %1% ms, "
                                          L"still waiting for it") %
                          limit.count(),
                      klhelper::LogLevelError);
    }
    // Reached after an overrun too: the result is then false although the thread is joined, and a
    // second call returns true.
    m_thread.join();
    return inTime;
}

bool BoundedThread::IsOwnThread() const
{
    // After the join the thread's ID is the empty one, which matches no running thread.
    return m_thread.get_id() == std::this_thread::get_id();
}

}  // namespace klgui
