#pragma once

#include <functional>

namespace klgui
{

// How the widget framework reaches the main thread, where every view
// controller lives. Without a main-thread dispatcher (a tool or a test
// without a loop) the calling thread is the only one, and the work runs on
// it at once.

// Runs `work` on the main thread and returns after it ran (inline on the
// main thread). An exception of `work` is logged, not passed on: the
// callers are view queries and destructors.
void RunOnWidgetMainThread(const std::function<void()>& work);
// Queues `work` for a later turn of the main thread, also when called there.
void PostToWidgetMainThread(const std::function<void()>& work);
// Runs `work` at once on the main thread, else queues it for the main
// thread and returns.
void RunOrPostOnWidgetMainThread(const std::function<void()>& work);
// True on the main thread, or when there is no dispatcher.
bool IsWidgetMainThread();

}  // namespace klgui
