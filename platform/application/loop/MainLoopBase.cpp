#include "platform/application/loop/MainLoopBase.h"

#include <exception>
#include <utility>

#include "platform/process/SignalPipe.h"

namespace klplatform
{

MainLoopBase::MainLoopBase() = default;

MainLoopBase::~MainLoopBase() = default;

int MainLoopBase::Run()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_running)
        {
            lock.unlock();
            ReportError("MainLoop::Run(): the loop is already running");
            return -1;
        }
        m_running = true;
        m_stopRequested = false;
        m_exitCode = 0;
        m_loopThread = std::this_thread::get_id();
        OnRunStartsLocked();
    }
    return ServeRun();
}

bool MainLoopBase::RequestStopLocked(int exitCode)
{
    if (!m_running || m_stopRequested)
    {
        return false;
    }
    m_stopRequested = true;
    m_exitCode = exitCode;
    return true;
}

bool MainLoopBase::StopRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopRequested;
}

int MainLoopBase::EndRunLocked(std::deque<Work>& dropped)
{
    dropped.swap(m_queue);
    m_running = false;
    m_stopRequested = false;
    m_loopThread = std::thread::id();
    return m_exitCode;
}

bool MainLoopBase::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

bool MainLoopBase::IsLoopThread() const
{
    return m_loopThread.load() == std::this_thread::get_id();
}

bool MainLoopBase::RunUntil(const std::function<bool()>& done)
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
    return ServeUntil(done);
}

void MainLoopBase::WatchSignals(const std::vector<int>& signals, std::function<void(int)> handler)
{
    std::string failure;
    bool madePipe = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalHandler = std::move(handler);
        try
        {
            if (!m_signalPipe)
            {
                auto pipe = std::make_unique<SignalPipe>();
                OnSignalPipeMadeLocked(*pipe);
                m_signalPipe = std::move(pipe);
                madePipe = true;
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
    if (madePipe)
    {
        OnSignalPipeMade();
    }
}

void MainLoopBase::RunSignalHandler(int signal)
{
    std::function<void(int)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_signalHandler;
    }
    if (handler)
    {
        RunUnit([&handler, signal] { handler(signal); });
    }
}

void MainLoopBase::SetErrorHook(ErrorHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorHook = std::move(hook);
}

MainLoop::ObserverId MainLoopBase::AddBeforeWaitObserver(Work observer)
{
    return m_beforeWait.Add(std::move(observer));
}

void MainLoopBase::RemoveBeforeWaitObserver(ObserverId id)
{
    m_beforeWait.Remove(id);
}

void MainLoopBase::RunBeforeWaitPass()
{
    m_beforeWait.RunPass([this](const Work& observer) { Invoke(observer); });
    std::lock_guard<std::mutex> lock(m_mutex);
    m_roundOpen = false;
}

void MainLoopBase::RunUnit(const Work& work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_roundOpen)
        {
            m_roundOpen = true;
            m_unitsLeftInRound = m_queue.size();
        }
        else if (m_unitsLeftInRound > 0)
        {
            --m_unitsLeftInRound;
        }
    }
    Invoke(work);
    bool due = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Waiting for an empty queue alone would starve the observers on a
        // busy loop: a video layer that draws before the wait would show one
        // picture for as long as work keeps coming.
        due = m_running && (m_queue.empty() || m_unitsLeftInRound == 0);
    }
    if (m_beforeWait.TakePassRequest(due))
    {
        QueueBeforeWaitPass();
    }
}

void MainLoopBase::Invoke(const Work& work)
{
    InvokeLoopWork(work, [this](const std::string& message) { ReportError(message); });
}

void MainLoopBase::ReportError(const std::string& message)
{
    ErrorHook hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hook = m_errorHook;
    }
    ReportLoopError(hook, message);
}

}  // namespace klplatform
