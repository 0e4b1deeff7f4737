#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace klplatform
{

// The process's main run loop: one serial queue of work, run on the thread
// that calls Run() (the main thread). Other threads hand work to it; nothing
// here runs work on any other thread. Work must not throw: an exception that
// escapes a unit of work is logged through the loop's error hook and the loop
// goes on.
class MainLoop
{
public:
    using Work = std::function<void()>;
    using ErrorHook = std::function<void(const std::string& message)>;

    // The process-wide loop: the installed one, else a loop of Create()'s
    // kind, made on first use.
    static MainLoop& Instance();
    // Makes `loop` the process-wide loop (the desktop view installs its own
    // kind at the start). False, leaving everything as it was, when the
    // process-wide loop exists already. Any thread.
    static bool InstallInstance(std::unique_ptr<MainLoop> loop);
    // A loop of its own (tests use one each, so that no work leaks from one
    // test into the next).
    static std::unique_ptr<MainLoop> Create();

    virtual ~MainLoop() = default;

    // Runs queued work on the calling thread until Stop(); returns the code
    // given to Stop(). Work still queued when the run ends (plain or delayed,
    // queued before or after the Stop) is dropped unrun and its function
    // objects are destroyed before Run returns. The loop can be run again
    // after it returned (tests do). A Run while the loop runs is refused:
    // reported through the error hook, it returns -1.
    virtual int Run() = 0;
    // Ends Run() after the unit of work in progress, also a modal RunUntil
    // around it; the first code given wins. Any thread. Does nothing while
    // the loop is not running (post the Stop instead to end the next run).
    virtual void Stop(int exitCode = 0) = 0;
    // True between the start of Run() and its return.
    virtual bool IsRunning() const = 0;
    // True on the thread inside Run().
    virtual bool IsLoopThread() const = 0;

    // Queues work at the end of the queue, also when called on the loop
    // thread (it then runs on a later turn, never inline). Any thread.
    // Work queued while the loop is not running waits for the next Run().
    virtual void Post(Work work) = 0;
    // Queues work to run on the loop no earlier than `delay` from now (a
    // monotonic clock); a delay of zero or less runs on a later turn.
    virtual void PostDelayed(std::chrono::milliseconds delay, Work work) = 0;

    // A nested (modal) run on the loop thread: serves queued work, including
    // work posted from other threads, until `done()` is true (checked after
    // each unit of work and on entry) or the loop is stopped. Returns true
    // when `done()` ended it. A dialog waiting for its answer uses this.
    // Called off the running loop's thread it is reported and returns false.
    virtual bool RunUntil(const std::function<bool()>& done) = 0;

    // Turns the given POSIX signals into work on the loop: the signal handler
    // (installed with SA_RESTART, and staying installed) only writes the
    // signal number into a pipe; `handler(signal)` then runs on the loop
    // thread, one unit of work per signal, also for signals caught while the
    // loop was not running. A later call replaces the handler and adds
    // signals. A signal that cannot be watched is reported through the hook.
    virtual void WatchSignals(const std::vector<int>& signals,
                              std::function<void(int)> handler) = 0;

    // Observers of the loop's passes: after a unit of work, once no plain
    // work is queued (the loop is about to wait for events), every observer
    // is called on the loop thread, in the order added, as one later turn of
    // its own; that turn does not call them again. Under work that never
    // lets the queue empty, a pass is also due once the units that were
    // queued when the round after the last pass began have run: the
    // observers (views that draw before the loop waits) get a turn in every
    // round of the queue. An observer removed before or during a pass is not
    // called (from then on). Any thread; 0 is never handed out.
    using ObserverId = std::uint64_t;
    virtual ObserverId AddBeforeWaitObserver(Work observer) = 0;
    virtual void RemoveBeforeWaitObserver(ObserverId id) = 0;

    // Receives the text of an error of the loop itself or of an exception
    // that escaped a unit of work (the application logs it), on the thread
    // where it happened (the loop thread for work). Until a hook is set, such
    // errors go to the system log. Any thread.
    virtual void SetErrorHook(ErrorHook hook) = 0;
};

}  // namespace klplatform
