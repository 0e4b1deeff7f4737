// The main run loop over Qt's event loop. Plain and delayed work wait in
// queues of our own; a queued call to a context object wakes the loop for
// the next unit, a single-shot timer for the earliest delayed one. Signals
// arrive through a self-pipe that a socket notifier reads.
#include "platform/application/qt/MainLoopQt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/application/loop/MainLoopBase.h"
#include "platform/process/SignalPipe.h"

namespace klplatform
{
namespace
{

using Clock = std::chrono::steady_clock;

class MainLoopQt final : public MainLoopBase
{
public:
    MainLoopQt();
    ~MainLoopQt() override;

    void Stop(int exitCode) override;
    void Post(Work work) override;
    void PostDelayed(std::chrono::milliseconds delay, Work work) override;

private:
    void OnRunStartsLocked() override;
    int ServeRun() override;
    bool ServeUntil(const std::function<bool()>& done) override;
    void QueueBeforeWaitPass() override;
    void OnSignalPipeMade() override;

    // Asks the context for a turn (any thread; at most one is pending).
    void WakeLocked();
    void RunNextQueued();
    void ScheduleTimer();
    void RunDueDelayed();
    void OnSignalReadable();
    // False while the innermost modal run is done: it returns before the
    // next unit.
    bool MayRunUnit();
    int DropPendingWork();
    void QuitEventLoops();

    // Lives on the loop's thread; queued calls to it are dropped with it.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;

    // Guarded by m_mutex: delayed work by due time; equal times keep their
    // order.
    std::multimap<Clock::time_point, Work> m_delayed;

    // Loop thread only: the event loop of Run, the done checks of the modal
    // runs around the current unit, innermost last.
    QEventLoop* m_eventLoop = nullptr;
    std::vector<const std::function<bool()>*> m_modalDone;
};

MainLoopQt::MainLoopQt() : m_context(std::make_unique<QObject>())
{
    m_timer = std::make_unique<QTimer>(m_context.get());
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_context.get(), [this] { RunDueDelayed(); });
}

MainLoopQt::~MainLoopQt()
{
    m_signalNotifier.reset();
    m_timer.reset();
    m_context.reset();
}

void MainLoopQt::OnRunStartsLocked()
{
    // Work queued while the loop was not running starts now.
    m_wakePending = false;
    if (!m_queue.empty())
    {
        WakeLocked();
    }
}

int MainLoopQt::ServeRun()
{
    ScheduleTimer();
    if (m_signalNotifier)
    {
        m_signalNotifier->setEnabled(true);
    }
    QEventLoop eventLoop;
    m_eventLoop = &eventLoop;
    if (!StopRequested())
    {
        eventLoop.exec();
    }
    m_eventLoop = nullptr;
    if (m_signalNotifier)
    {
        m_signalNotifier->setEnabled(false);
    }
    m_timer->stop();
    return DropPendingWork();
}

// Ends the run and returns its code: what is still queued or waiting for its
// time is dropped (its function objects are destroyed here, on the loop
// thread, after the lock is given back: they were declared before it).
int MainLoopQt::DropPendingWork()
{
    std::deque<Work> dropped;
    std::multimap<Clock::time_point, Work> droppedDelayed;
    std::lock_guard<std::mutex> lock(m_mutex);
    droppedDelayed.swap(m_delayed);
    m_wakePending = false;
    return EndRunLocked(dropped);
}

void MainLoopQt::Stop(int exitCode)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!RequestStopLocked(exitCode))
        {
            return;
        }
    }
    // The event loops end on the loop thread; a modal run waiting for events
    // wakes up by this call too.
    QMetaObject::invokeMethod(
        m_context.get(), [this] { QuitEventLoops(); }, Qt::QueuedConnection);
}

void MainLoopQt::QuitEventLoops()
{
    // A stop of an earlier run that ended before its loop started finds
    // nothing to end.
    if (m_eventLoop && StopRequested())
    {
        m_eventLoop->quit();
    }
}

void MainLoopQt::Post(Work work)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(work));
    if (m_running)
    {
        WakeLocked();
    }
}

void MainLoopQt::WakeLocked()
{
    if (m_wakePending)
    {
        return;
    }
    m_wakePending = true;
    QMetaObject::invokeMethod(
        m_context.get(), [this] { RunNextQueued(); }, Qt::QueuedConnection);
}

// One unit of queued work per turn of Qt's loop, so that Stop, the modal
// checks, timers, signals and Qt's own events interleave with the queue.
void MainLoopQt::RunNextQueued()
{
    Work work;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wakePending = false;
        if (!m_running || m_stopRequested || m_queue.empty())
        {
            return;
        }
    }
    if (!MayRunUnit())
    {
        return;  // the modal run returns first and wakes the loop again
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        work = std::move(m_queue.front());
        m_queue.pop_front();
        if (!m_queue.empty())
        {
            WakeLocked();
        }
    }
    RunUnit(work);
}

void MainLoopQt::PostDelayed(std::chrono::milliseconds delay, Work work)
{
    const Clock::time_point due = Clock::now() + std::max(delay, std::chrono::milliseconds::zero());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delayed.emplace(due, std::move(work));
        if (!m_running)
        {
            return;
        }
    }
    // The timer belongs to the loop thread.
    QMetaObject::invokeMethod(
        m_context.get(), [this] { ScheduleTimer(); }, Qt::QueuedConnection);
}

void MainLoopQt::ScheduleTimer()
{
    Clock::time_point earliest;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running || m_stopRequested || m_delayed.empty())
        {
            return;
        }
        earliest = m_delayed.begin()->first;
    }
    // Rounded up: the work must not run before its time.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now());
    m_timer->start(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
}

void MainLoopQt::RunDueDelayed()
{
    bool due = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        due = m_running && !m_stopRequested && !m_delayed.empty() &&
              m_delayed.begin()->first <= Clock::now();
    }
    if (!due)
    {
        ScheduleTimer();
        return;
    }
    if (!MayRunUnit())
    {
        return;  // the modal run schedules the timer again when it returns
    }
    Work work;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        work = std::move(m_delayed.begin()->second);
        m_delayed.erase(m_delayed.begin());
    }
    ScheduleTimer();
    RunUnit(work);
}

bool MainLoopQt::MayRunUnit()
{
    return m_modalDone.empty() || !(*m_modalDone.back())();
}

bool MainLoopQt::ServeUntil(const std::function<bool()>& done)
{
    m_modalDone.push_back(&done);
    bool result = false;
    for (;;)
    {
        if (StopRequested())
        {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (done())
        {
            result = true;
            break;
        }
    }
    m_modalDone.pop_back();
    // A turn that the done check held back is taken up again by the outer run.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty() && !m_stopRequested)
        {
            WakeLocked();
        }
    }
    ScheduleTimer();
    return result;
}

void MainLoopQt::OnSignalPipeMade()
{
    // The notifier belongs to the loop's thread.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this]
        {
            m_signalNotifier =
                std::make_unique<QSocketNotifier>(m_signalPipe->ReadEnd(), QSocketNotifier::Read);
            QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated, m_context.get(),
                             [this] { OnSignalReadable(); });
            m_signalNotifier->setEnabled(IsRunning());
        },
        Qt::AutoConnection);
}

// One signal number per read, so that each handler call is one unit of work;
// the notifier fires again while numbers are left.
void MainLoopQt::OnSignalReadable()
{
    if (!IsRunning())
    {
        m_signalNotifier->setEnabled(false);  // the numbers wait for the next run
        return;
    }
    unsigned char number = 0;
    const ssize_t count = ::read(m_signalPipe->ReadEnd(), &number, 1);
    if (count != 1)
    {
        return;
    }
    RunSignalHandler(number);
}

void MainLoopQt::QueueBeforeWaitPass()
{
    QMetaObject::invokeMethod(
        m_context.get(), [this] { RunBeforeWaitPass(); }, Qt::QueuedConnection);
}
}  // namespace

std::unique_ptr<MainLoop> CreateQtMainLoop()
{
    return std::make_unique<MainLoopQt>();
}

}  // namespace klplatform
