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
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/application/loop/MainLoopBase.h"
#include "platform/process/SignalPipe.h"

namespace klplatform
{

namespace
{
namespace asio = boost::asio;

class MainLoopAsio final : public MainLoopBase
{
public:
    MainLoopAsio() : m_workGuard(asio::make_work_guard(m_io)) {}
    ~MainLoopAsio() override;

    void Stop(int exitCode) override;
    void Post(Work work) override;
    void PostDelayed(std::chrono::milliseconds delay, Work work) override;

private:
    struct DelayedWork
    {
        explicit DelayedWork(asio::io_context& io) : timer(io) {}
        asio::steady_timer timer;
        Work work;
    };
    using DelayedPointer = std::shared_ptr<DelayedWork>;

    void OnRunStartsLocked() override;
    int ServeRun() override;
    bool ServeUntil(const std::function<bool()>& done) override;
    void QueueBeforeWaitPass() override;
    void OnSignalPipeMadeLocked(SignalPipe& pipe) override;

    void RunNextQueued();
    void RunDelayed(const DelayedPointer& delayed, const boost::system::error_code& error);
    void ReadNextSignal();
    void OnSignalRead(const boost::system::error_code& error, std::size_t bytes);
    int DropPendingWork();

    // Not the single-thread hint: with it, work a unit posts waits in that
    // unit's private queue until the unit returns, so a modal RunUntil started
    // by the unit would never see it.
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_workGuard;

    // While m_wakePending, a RunNextQueued is queued in m_io; it re-queues
    // itself while work is left. Guarded by m_mutex, as is the making of the
    // signal reader.
    std::set<DelayedPointer> m_delayed;
    std::unique_ptr<asio::posix::stream_descriptor> m_signalReader;
    unsigned char m_signalByte = 0;
};

MainLoopAsio::~MainLoopAsio()
{
    if (m_signalReader)
    {
        // The pipe owns the descriptor.
        m_signalReader->release();
    }
}

void MainLoopAsio::OnRunStartsLocked()
{
    m_io.restart();
}

int MainLoopAsio::ServeRun()
{
    try
    {
        m_io.run();
    }
    catch (const std::exception& exception)
    {
        ReportError(std::string("MainLoop::Run(): the run loop failed: ") + exception.what());
    }
    return DropPendingWork();
}

// Ends the run: what is still queued or waiting for its time is dropped (its
// function objects are destroyed here, on the loop thread, outside the lock);
// work posted from now on waits for the next Run().
int MainLoopAsio::DropPendingWork()
{
    std::deque<Work> dropped;
    std::set<DelayedPointer> droppedDelayed;
    std::lock_guard<std::mutex> lock(m_mutex);
    const int exitCode = EndRunLocked(dropped);
    droppedDelayed.swap(m_delayed);
    for (const DelayedPointer& delayed : droppedDelayed)
    {
        // Its aborted handler stays queued in m_io until the next run and
        // finds nothing to run; the work itself goes now.
        delayed->timer.cancel();
        dropped.push_back(std::move(delayed->work));
    }
    return exitCode;
}

void MainLoopAsio::Stop(int exitCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (RequestStopLocked(exitCode))
    {
        m_io.stop();
    }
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

bool MainLoopAsio::ServeUntil(const std::function<bool()>& done)
{
    for (;;)
    {
        if (StopRequested())
        {
            return false;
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

void MainLoopAsio::OnSignalPipeMadeLocked(SignalPipe& pipe)
{
    m_signalReader = std::make_unique<asio::posix::stream_descriptor>(m_io, pipe.ReadEnd());
    ReadNextSignal();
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
    const int signal = m_signalByte;
    ReadNextSignal();
    if (bytes == 1)
    {
        RunSignalHandler(signal);
    }
}

void MainLoopAsio::QueueBeforeWaitPass()
{
    asio::post(m_io, [this] { RunBeforeWaitPass(); });
}
}  // namespace

std::unique_ptr<MainLoop> MainLoop::Create()
{
    return std::make_unique<MainLoopAsio>();
}

}  // namespace klplatform
