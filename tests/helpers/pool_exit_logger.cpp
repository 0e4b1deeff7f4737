// A process whose media pipeline pool outlives main: a static holds the pool
// and goes only after every ordinary static (the logger's among them, were it
// one), and in its destructor the pool's thread logs a line and the pool is
// let go, which stops it on this thread with lines of its own. Logging is on,
// into the log folder under $KL_HOME. Exit status 0 once both have logged;
// 2 when the pool thread did not log within the limit. A logger that goes
// before the pool makes the sanitizers fail the run instead.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/io/CIOService.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "media/pipeline/threads/ThreadPool.h"

namespace
{

constexpr std::chrono::seconds kLineLimit{10};

class PoolHeldAtExit
{
public:
    // User-provided, so that the object is initialised (and its destructor
    // registered) at load time under its priority, not constant-initialised.
    PoolHeldAtExit() : m_pool(nullptr) {}

    ~PoolHeldAtExit()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_exiting = true;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, kLineLimit, [this] { return m_logged; }))
        {
            std::_Exit(2);
        }
        lock.unlock();
        // No I/O service is left: the pool stops here, logging as it goes.
        m_pool.reset();
    }
    PoolHeldAtExit(const PoolHeldAtExit&) = delete;
    PoolHeldAtExit& operator=(const PoolHeldAtExit&) = delete;

    void Start()
    {
        m_pool = MultimediaPipeline::ThreadPool::Create(1, L"Exit");
        boost::asio::post(*m_pool->GetIoService(),
                          [this]
                          {
                              std::unique_lock<std::mutex> lock(m_mutex);
                              m_changed.wait(lock, [this] { return m_exiting; });
                              klhelper::Log(L"pool thread: the process exits",
                                            klhelper::LogLevelInfo);
                              m_logged = true;
                              m_changed.notify_all();
                          });
    }

private:
    std::shared_ptr<MultimediaPipeline::ThreadPool> m_pool;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_exiting = false;
    bool m_logged = false;
};

// Constructed before, hence destroyed after, every static of the default
// priority.
__attribute__((init_priority(101))) PoolHeldAtExit g_held;

}  // namespace

int main()
{
    klhelper::CLogging& logger = klhelper::CLogging::Instance();
    logger.SetLogLevel(klhelper::LogLevelInfo);
    logger.SetLoggingEnabled(true);
    // The program's own order: the I/O service is gone before the exit
    // handlers run, so a pool let go there stops on the thread that drops it.
    klhelper::CIOService::Instance();
    g_held.Start();
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
    return 0;
}
