// The main run loop over a boost.asio io_context run on the thread that calls
// Run(). Plain work goes through a queue of our own, so that what is still
// queued when a run ends can be dropped; delayed work waits on steady timers;
// signals arrive through a self-pipe read by the loop.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/application/loop/LoopPieces.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/process/SignalPipe.h"

namespace klplatform
{

namespace
{
namespace asio = boost::asio;

class MainLoopAsio final : public MainLoop
{
public:
    MainLoopAsio() : m_workGuard(asio::make_work_guard(m_io)) {}
    ~MainLoopAsio() override;

    int Run() override;
    void Stop(int exitCode) override;
    bool IsRunning() const override;
    bool IsLoopThread() const override;
    void Post(Work work) override;
    void PostDelayed(std::chrono::milliseconds delay, Work work) override;
    bool RunUntil(const std::function<bool()>& done) override;
    void WatchSignals(const std::vector<int>& signals, std::function<void(int)> handler) override;
    void SetErrorHook(ErrorHook hook) override;
    ObserverId AddBeforeWaitObserver(Work observer) override;
    void RemoveBeforeWaitObserver(ObserverId id) override;

private:
    struct DelayedWork
    {
        explicit DelayedWork(asio::io_context& io) : timer(io) {}
        asio::steady_timer timer;
        Work work;
    };
    using DelayedPointer = std::shared_ptr<DelayedWork>;

    void RunNextQueued();
    void RunDelayed(const DelayedPointer& delayed, const boost::system::error_code& error);
    void ReadNextSignal();
    void OnSignalRead(const boost::system::error_code& error, std::size_t bytes);
    void RunUnit(const Work& work);
    void Invoke(const Work& work);
    void RunBeforeWaitPass();
    void ReportError(const std::string& message);
    void DropPendingWork();

    // Not the single-thread hint: with it, work a unit posts waits in that
    // unit's private queue until the unit returns, so a modal RunUntil started
    // by the unit would never see it.
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_workGuard;

    // Guards everything below except the loop thread's identity.
    mutable std::mutex m_mutex;
    std::deque<Work> m_queue;
    // A RunNextQueued is queued in m_io; it re-queues itself while work is left.
    bool m_wakePending = false;
    std::set<DelayedPointer> m_delayed;
    bool m_running = false;
    bool m_stopRequested = false;
    int m_exitCode = 0;
    ErrorHook m_errorHook;
    std::function<void(int)> m_signalHandler;
    std::unique_ptr<SignalPipe> m_signalPipe;
    std::unique_ptr<asio::posix::stream_descriptor> m_signalReader;
    unsigned char m_signalByte = 0;
    BeforeWaitObservers m_beforeWait;

    std::atomic<std::thread::id> m_loopThread{std::thread::id()};
};

MainLoopAsio::~MainLoopAsio()
{
    if (m_signalReader)
    {
        // The pipe owns the descriptor.
        m_signalReader->release();
    }
}

int MainLoopAsio::Run()
{
    bool alreadyRunning = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        alreadyRunning = m_running;
        if (!alreadyRunning)
        {
            m_running = true;
            m_stopRequested = false;
            m_exitCode = 0;
            m_loopThread = std::this_thread::get_id();
            m_io.restart();
        }
    }
    if (alreadyRunning)
    {
        ReportError("MainLoop::Run(): the loop is already running");
        return -1;
    }
    try
    {
        m_io.run();
    }
    catch (const std::exception& exception)
    {
        ReportError(std::string("MainLoop::Run(): the run loop failed: ") + exception.what());
    }
    DropPendingWork();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exitCode;
}

// Ends the run: what is still queued or waiting for its time is dropped (its
// function objects are destroyed here, on the loop thread, outside the lock);
// work posted from now on waits for the next Run().
void MainLoopAsio::DropPendingWork()
{
    std::deque<Work> dropped;
    std::set<DelayedPointer> droppedDelayed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
        droppedDelayed.swap(m_delayed);
        for (const DelayedPointer& delayed : droppedDelayed)
        {
            // Its aborted handler stays queued in m_io until the next run and
            // finds nothing to run; the work itself goes now.
            delayed->timer.cancel();
            dropped.push_back(std::move(delayed->work));
        }
        m_running = false;
        m_stopRequested = false;
        m_loopThread = std::thread::id();
    }
}

void MainLoopAsio::Stop(int exitCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running || m_stopRequested)
    {
        return;
    }
    m_stopRequested = true;
    m_exitCode = exitCode;
    m_io.stop();
}

bool MainLoopAsio::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

bool MainLoopAsio::IsLoopThread() const
{
    return m_loopThread.load() == std::this_thread::get_id();
}

void MainLoopAsio::Post(Work work)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(work));
    if (!m_wakePending)
    {
        m_wakePending = true;
        asio::post(m_io, [this] { RunNextQueued(); });
    }
}

// One unit of queued work per turn of m_io, so that Stop, RunUntil's check and
// timers and signals interleave with the queue.
void MainLoopAsio::RunNextQueued()
{
    Work work;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
        {
            m_wakePending = false;
            return;
        }
        work = std::move(m_queue.front());
        m_queue.pop_front();
        if (m_queue.empty())
        {
            m_wakePending = false;
        }
        else
        {
            asio::post(m_io, [this] { RunNextQueued(); });
        }
    }
    RunUnit(work);
}

void MainLoopAsio::PostDelayed(std::chrono::milliseconds delay, Work work)
{
    auto delayed = std::make_shared<DelayedWork>(m_io);
    delayed->work = std::move(work);
    // The timer is set up under the lock, so that the end of a run cannot
    // cancel it half-way.
    std::lock_guard<std::mutex> lock(m_mutex);
    delayed->timer.expires_after(std::max(delay, std::chrono::milliseconds::zero()));
    delayed->timer.async_wait([this, delayed](const boost::system::error_code& error)
                              { RunDelayed(delayed, error); });
    m_delayed.insert(delayed);
}

void MainLoopAsio::RunDelayed(const DelayedPointer& delayed, const boost::system::error_code& error)
{
    Work work;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_delayed.erase(delayed) == 0 || error)
        {
            return;  // dropped by the end of an earlier run
        }
        work = std::move(delayed->work);
    }
    RunUnit(work);
}

bool MainLoopAsio::RunUntil(const std::function<bool()>& done)
{
    if (!IsLoopThread())
    {
        ReportError("MainLoop::RunUntil(): called outside the running loop's thread");
        return false;
    }
    if (done())
    {
        return true;
    }
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopRequested)
            {
                return false;
            }
        }
        std::size_t ran = 0;
        try
        {
            ran = m_io.run_one();
        }
        catch (const std::exception& exception)
        {
            ReportError(std::string("MainLoop::RunUntil(): the run loop failed: ") +
                        exception.what());
            return false;
        }
        if (done())
        {
            return true;
        }
        if (ran == 0)
        {
            return false;  // stopped
        }
    }
}

void MainLoopAsio::WatchSignals(const std::vector<int>& signals, std::function<void(int)> handler)
{
    std::string failure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalHandler = std::move(handler);
        try
        {
            if (!m_signalPipe)
            {
                auto pipe = std::make_unique<SignalPipe>();
                m_signalReader =
                    std::make_unique<asio::posix::stream_descriptor>(m_io, pipe->ReadEnd());
                m_signalPipe = std::move(pipe);
                ReadNextSignal();
            }
            for (int signal : signals)
            {
                m_signalPipe->Watch(signal);
            }
        }
        catch (const std::exception& exception)
        {
            failure = std::string("MainLoop::WatchSignals(): ") + exception.what();
        }
    }
    if (!failure.empty())
    {
        ReportError(failure);
    }
}

// One signal number per read, so that each handler call is one unit of work.
void MainLoopAsio::ReadNextSignal()
{
    m_signalReader->async_read_some(asio::buffer(&m_signalByte, 1),
                                    [this](const boost::system::error_code& error,
                                           std::size_t bytes) { OnSignalRead(error, bytes); });
}

void MainLoopAsio::OnSignalRead(const boost::system::error_code& error, std::size_t bytes)
{
    if (error == asio::error::operation_aborted)
    {
        return;
    }
    if (error)
    {
        ReportError("MainLoop: reading the signal pipe failed: " + error.message());
        return;
    }
    std::function<void(int)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_signalHandler;
    }
    const int signal = m_signalByte;
    ReadNextSignal();
    if (bytes == 1 && handler)
    {
        RunUnit([&handler, signal] { handler(signal); });
    }
}

void MainLoopAsio::SetErrorHook(ErrorHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorHook = std::move(hook);
}

MainLoop::ObserverId MainLoopAsio::AddBeforeWaitObserver(Work observer)
{
    return m_beforeWait.Add(std::move(observer));
}

void MainLoopAsio::RemoveBeforeWaitObserver(ObserverId id)
{
    m_beforeWait.Remove(id);
}

void MainLoopAsio::RunBeforeWaitPass()
{
    m_beforeWait.RunPass([this](const Work& observer) { Invoke(observer); });
}

void MainLoopAsio::RunUnit(const Work& work)
{
    Invoke(work);
    bool queueEmpty = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queueEmpty = m_queue.empty() && m_running;
    }
    if (m_beforeWait.TakePassRequest(queueEmpty))
    {
        asio::post(m_io, [this] { RunBeforeWaitPass(); });
    }
}

void MainLoopAsio::Invoke(const Work& work)
{
    InvokeLoopWork(work, [this](const std::string& message) { ReportError(message); });
}

void MainLoopAsio::ReportError(const std::string& message)
{
    ErrorHook hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hook = m_errorHook;
    }
    ReportLoopError(hook, message);
}
}  // namespace

std::unique_ptr<MainLoop> MainLoop::Create()
{
    return std::make_unique<MainLoopAsio>();
}

}  // namespace klplatform
