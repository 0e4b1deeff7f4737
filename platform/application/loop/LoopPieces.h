#pragma once

// What every main loop shares: running a unit of work with its exceptions
// reported, the error report itself and the observers of the passes.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/application/loop/MainLoop.h"

namespace klplatform
{

// Hands the text to the hook, or to the system log when there is none or
// the hook throws (a failing hook must not end the loop).
void ReportLoopError(const MainLoop::ErrorHook& hook, const std::string& message);

// Runs `work`; an exception that escapes it is reported through `report`.
void InvokeLoopWork(const MainLoop::Work& work, const MainLoop::ErrorHook& report);

// The before-wait observers of one loop and whether a pass is queued. Any
// thread; observers run without the lock held.
class BeforeWaitObservers
{
public:
    MainLoop::ObserverId Add(MainLoop::Work observer);
    void Remove(MainLoop::ObserverId id);
    // After a unit of work: true when the loop must queue a pass now (there
    // are observers, a pass is `due` and none is queued yet).
    bool TakePassRequest(bool due);
    // The pass: every observer still registered when its turn comes, in the
    // order added, each run through `invoke`.
    void RunPass(const std::function<void(const MainLoop::Work&)>& invoke);

private:
    std::mutex m_mutex;
    std::map<MainLoop::ObserverId, std::shared_ptr<MainLoop::Work>> m_observers;
    MainLoop::ObserverId m_lastId = 0;
    bool m_passPending = false;
};

}  // namespace klplatform
