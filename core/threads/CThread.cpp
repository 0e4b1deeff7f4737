#include "core/threads/CThread.h"

#include <mutex>
#include <utility>
#include <vector>

#include "core/errors/CException.h"

namespace klhelper
{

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
                // Only possible at process exit from an orphaned thread; it
                // cannot wait for itself.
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
}  // namespace

CThread::CThread(std::function<void()> function)
    : m_function(std::make_shared<const std::function<void()>>(std::move(function)))
{
    Orphans();  // constructed before any CThread can need it at exit
}

CThread::~CThread()
{
    if (m_thread.joinable())
    {
        if (IsOwnThread())
        {
            Orphans().HandOver(std::move(m_thread));
        }
        else
        {
            m_thread.join();
        }
    }
}

void CThread::Start()
{
    if (m_thread.joinable())
    {
        throw CException(0, "CThread::Start(): the thread is still running");
    }
    m_threadId = std::thread::id();
    m_thread = std::thread(
        [this, function = m_function]
        {
            m_threadId = std::this_thread::get_id();
            if (*function)
            {
                (*function)();
            }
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

void CThread::Join()
{
    if (!m_thread.joinable() || IsOwnThread())
    {
        return;
    }
    m_thread.join();
}

bool CThread::IsOwnThread() const
{
    return m_threadId.load() == std::this_thread::get_id();
}

}  // namespace klhelper
