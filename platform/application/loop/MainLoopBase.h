#pragma once

// What every main loop does whatever event system wakes it (MainLoopAsio.cpp,
// qt/MainLoopQt.cpp): the state of a run, the queue of plain work, the error
// hook, the signal handler and its pipe, the before-wait observers and the
// running of one unit of work. A loop derives from it and supplies how its
// event system serves a run, a modal run and the turns it asks for.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/application/loop/LoopPieces.h"
#include "platform/application/loop/MainLoop.h"

namespace klplatform
{

class SignalPipe;

// The contract is MainLoop's (MainLoop.h); the notes here say only what a
// derived loop may rely on. Members marked "m_mutex held" expect the caller
// to hold m_mutex; the others take it themselves and must be called without
// it.
class MainLoopBase : public MainLoop
{
public:
    ~MainLoopBase() override;

    // Starts the run (refused, reported and -1 when one runs already), then
    // hands the thread to ServeRun().
    int Run() final;
    bool IsRunning() const final;
    bool IsLoopThread() const final;
    // Refused off the running loop's thread and true at once when `done()`
    // is; otherwise ServeUntil().
    bool RunUntil(const std::function<bool()>& done) final;
    void WatchSignals(const std::vector<int>& signals, std::function<void(int)> handler) final;
    void SetErrorHook(ErrorHook hook) final;
    ObserverId AddBeforeWaitObserver(Work observer) final;
    void RemoveBeforeWaitObserver(ObserverId id) final;

protected:
    MainLoopBase();

    // Loop thread, m_mutex held: the run has just been marked as started.
    virtual void OnRunStartsLocked() = 0;
    // Loop thread: serves events until the run is stopped, ends the run
    // (EndRunLocked) and returns its code.
    virtual int ServeRun() = 0;
    // Loop thread, inside a run, `done()` false on entry: serves events until
    // `done()` is true (true) or the loop is stopped (false).
    virtual bool ServeUntil(const std::function<bool()>& done) = 0;
    // Loop thread, after a unit of work: queues RunBeforeWaitPass() as a
    // later turn of its own.
    virtual void QueueBeforeWaitPass() = 0;
    // Any thread, m_mutex held: the signal pipe was just made and is stored
    // once this returns (not when it throws: the failure is reported).
    virtual void OnSignalPipeMadeLocked(SignalPipe& /*pipe*/) {}
    // The thread of WatchSignals, after the lock and the failure report: the
    // pipe made by that call is stored.
    virtual void OnSignalPipeMade() {}

    // m_mutex held: asks the run to end with `exitCode`. False when there is
    // no run or its stop was asked for already (the first code wins).
    bool RequestStopLocked(int exitCode);
    bool StopRequested() const;
    // Loop thread, m_mutex held: marks the run as ended and moves the queued
    // work into `dropped` (the caller destroys it after the lock); returns
    // the run's code.
    int EndRunLocked(std::deque<Work>& dropped);

    // Loop thread: runs the unit, then asks for a before-wait pass when one is
    // due (no plain work left, or the round of the queue since the last pass
    // has run).
    void RunUnit(const Work& work);
    // Loop thread: the pass the loop asked QueueBeforeWaitPass() for.
    void RunBeforeWaitPass();
    // Loop thread: one caught signal as one unit of work for the handler.
    void RunSignalHandler(int signal);
    // Any thread: to the error hook, else the system log.
    void ReportError(const std::string& message);

    // Guards the members below and the derived loop's shared state.
    mutable std::mutex m_mutex;
    std::deque<Work> m_queue;
    // The derived loop's wake-up for the next queued unit is pending.
    bool m_wakePending = false;
    bool m_running = false;
    bool m_stopRequested = false;
    // The round of the queue that ends in the next before-wait pass while
    // work stays queued: the units queued behind its first one when that
    // started, and how many of them are still to run. A pass ends it.
    bool m_roundOpen = false;
    std::size_t m_unitsLeftInRound = 0;
    // Made by the first WatchSignals; its read end is the derived loop's to
    // watch (loop thread).
    std::unique_ptr<SignalPipe> m_signalPipe;

private:
    void Invoke(const Work& work);

    int m_exitCode = 0;
    ErrorHook m_errorHook;
    std::function<void(int)> m_signalHandler;
    BeforeWaitObservers m_beforeWait;

    std::atomic<std::thread::id> m_loopThread{std::thread::id()};
};

}  // namespace klplatform
