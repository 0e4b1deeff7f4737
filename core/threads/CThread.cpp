#include "core/threads/CThread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"

namespace klhelper
{

// One start of the thread: its id and whether the function has returned.
struct CThread::Run
{
    std::atomic<std::thread::id> threadId{std::thread::id()};
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool hasEnded = false;

    void MarkEnded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        hasEnded = true;
        ended.notify_all();
    }

    bool WaitForEnd(std::chrono::milliseconds limit) const
    {
        std::unique_lock<std::mutex> lock(mutex);
        return ended.wait_for(lock, limit, [this] { return hasEnded; });
    }
};

namespace
{
// Threads whose CThread was destroyed by their own function. They are at the
// end of their work; each hand-over joins the ones handed over before it, and
// the rest are joined when the process exits.
class OrphanedThreads
{
public:
    ~OrphanedThreads() { JoinAll(Take()); }

    void HandOver(std::thread thread)
    {
        std::vector<std::thread> earlier;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            earlier.swap(m_threads);
            m_threads.push_back(std::move(thread));
        }
        JoinAll(std::move(earlier));
    }

private:
    std::vector<std::thread> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_threads, {});
    }

    static void JoinAll(std::vector<std::thread> threads)
    {
        for (std::thread& thread : threads)
        {
            if (thread.get_id() == std::this_thread::get_id())
            {
                // Only possible when the process exits on an orphaned thread:
                // it cannot wait for itself, and the process ends with it.
                Log(L"CThread: the process exits on a handed-over thread, which is not joined",
                    LogLevelWarning);
                thread.detach();
            }
            else
            {
                thread.join();
            }
        }
    }

    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

OrphanedThreads& Orphans()
{
    static OrphanedThreads orphans;
    return orphans;
}

void RunLogged(const std::function<void()>& function)
{
    try
    {
        if (function)
        {
            function();
        }
    }
    catch (const std::exception& exception)
    {
        LogException(L"CThread: the thread's function failed", exception);
    }
    catch (...)
    {
        Log(L"CThread: the thread's function failed", LogLevelError);
    }
}
}  // namespace

CThread::CThread(std::function<void()> function)
    : m_function(std::make_shared<const std::function<void()>>(std::move(function)))
{
    Orphans();  // constructed before any CThread can need it at exit
}

CThread::~CThread()
{
    if (!m_thread.joinable())
    {
        return;
    }
    if (IsOwnThread())
    {
        Orphans().HandOver(std::move(m_thread));
    }
    else
    {
        JoinWithin(kDefaultJoinLimit);
    }
}

void CThread::Start()
{
    if (m_thread.joinable())
    {
        throw CException(0, "CThread::Start(): the thread is still running");
    }
    auto run = std::make_shared<Run>();
    m_run = run;
    m_thread = std::thread(
        [run, function = m_function]
        {
            run->threadId = std::this_thread::get_id();
            RunLogged(*function);
            run->MarkEnded();
        });
}

void CThread::Stop()
{
    m_stopRequested = true;
}

bool CThread::IsStopRequested() const
{
    return m_stopRequested;
}

bool CThread::JoinWithin(std::chrono::milliseconds limit)
{
    if (!m_thread.joinable())
    {
        return true;
    }
    if (IsOwnThread())
    {
        Log(L"CThread: a thread cannot join itself", LogLevelError);
        return false;
    }
    const bool inTime = m_run->WaitForEnd(limit);
    if (!inTime)
    {
        Log(LogFormat(L"CThread: thread did not end within %1% ms, still waiting for it") %
                limit.count(),
            LogLevelError);
    }
    m_thread.join();
    return inTime;
}

void CThread::Join()
{
    JoinWithin(kDefaultJoinLimit);
}

bool CThread::WaitForEnd(std::chrono::milliseconds limit) const
{
    return !m_thread.joinable() || m_run->WaitForEnd(limit);
}

bool CThread::IsOwnThread() const
{
    return m_run && m_run->threadId.load() == std::this_thread::get_id();
}

}  // namespace klhelper
