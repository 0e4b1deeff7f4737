#pragma once

#include <memory>

#include "platform/application/loop/MainLoop.h"

namespace klui
{

class KLRunLoopObserver;

// Told once per pass of the main loop, when the loop is about to wait.
class KLRunLoopObserverDelegate
{
public:
    virtual ~KLRunLoopObserverDelegate() = default;
    virtual void RunLoopDidCall(KLRunLoopObserver& observer) = 0;
};

// Calls its delegate on the main thread each time the main loop has run
// what was pending and is about to wait, so that a controller can do its
// work once per pass after all pending events. Inactive until Start and
// after Stop; the destructor stops it. The delegate is held weakly.
//
// Threads: Start and Stop from any thread (the loop's observer list guards
// itself); the delegate is called on the loop thread. Destroy it on the loop
// thread, so that no pass runs it while it goes.
class KLRunLoopObserver
{
public:
    explicit KLRunLoopObserver(klplatform::MainLoop& loop = klplatform::MainLoop::Instance());
    ~KLRunLoopObserver();
    KLRunLoopObserver(const KLRunLoopObserver&) = delete;
    KLRunLoopObserver& operator=(const KLRunLoopObserver&) = delete;

    void SetDelegate(std::weak_ptr<KLRunLoopObserverDelegate> delegate);
    void Start();
    void Stop();
    bool IsStarted() const { return m_observer != 0; }

private:
    void BeforeWait();

    klplatform::MainLoop& m_loop;
    std::weak_ptr<KLRunLoopObserverDelegate> m_delegate;
    klplatform::MainLoop::ObserverId m_observer = 0;
};

}  // namespace klui
