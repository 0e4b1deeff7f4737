#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace klgui
{

// One pending timer: destroying or cancelling it before it fires means its
// function never runs. Any thread.
class GuiTimer
{
public:
    virtual ~GuiTimer() = default;
    virtual void Cancel() = 0;
};

// Where the interface's objects with a time-out get their timers, so that
// tests replace it with a manual clock. A source decides the thread its
// functions run on (see each source); a function may destroy the timer that
// called it, but not the source.
class GuiTimerSource
{
public:
    using Function = std::function<void()>;

    virtual ~GuiTimerSource() = default;
    // Runs `function` once after `delay`, unless the answer is destroyed or
    // cancelled first.
    virtual std::unique_ptr<GuiTimer> Start(std::chrono::milliseconds delay, Function function) = 0;
    // The clock the delays count on, for objects that measure how much of a
    // delay is left: the monotonic clock unless the source keeps its own.
    virtual std::chrono::milliseconds Now() const;

    // Timers on the I/O worker thread (the process-wide I/O service).
    static std::shared_ptr<GuiTimerSource> IOService();
    // Timers on the main thread (the process's main loop).
    static std::shared_ptr<GuiTimerSource> MainLoop();
};

}  // namespace klgui
