#pragma once

#include <functional>
#include <memory>

namespace klplatform
{
class MainLoop;
}

namespace klgui
{

class GuiTimerSource;

// Where the message boxes run: the main loop that carries their modal runs
// and the timer source of their count-downs (the process's main loop and
// its timers unless a test replaces them). Any thread.
struct MessageBoxEnvironment
{
    klplatform::MainLoop* loop = nullptr;
    std::shared_ptr<GuiTimerSource> timers;

    static MessageBoxEnvironment Get();
    static void Set(MessageBoxEnvironment environment);
};

// Runs `work` on the main thread and returns after it ran: inline on the
// main thread, or when the process has no main-thread dispatcher (tests of
// the boxes alone); otherwise through the dispatcher, which serves it also
// during a modal run.
void RunOnMainThreadAndWait(const std::function<void()>& work);
// Queues `work` to the main thread and returns at once; inline without a
// dispatcher.
void PostToMainThread(const std::function<void()>& work);

}  // namespace klgui
