#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "network/watchdog/CNetWatchdog.h"

namespace klplatform
{
class DefaultRouteWatch;
enum class PowerEvent;
}  // namespace klplatform

namespace klnetwork
{

// The watchdog with this platform's watches, on a thread of its own
// ("NetWatchdog"): the kernel's IPv4 default route through netlink (lost:
// GoOffline; back: SetLanState(true) and, when the machine was offline, the
// keep-alive session starts again) and the process's power notifications
// (sleep: OnStandby(false); wake: OnStandby(true)). A watch that cannot be
// set up is left out and logged; the other one still runs.
//
// Threads: StartThread and the destructor on the owner's thread; the
// watches' handlers on the watchdog's thread. The destructor stops and
// joins the thread before anything goes, so the handlers never meet a
// destroyed watchdog; a thread that starts after the stop attaches nothing
// and ends at once.
class CNetwatchDogLinux : public CNetWatchdog
{
public:
    explicit CNetwatchDogLinux(Options options);
    ~CNetwatchDogLinux() override;

    void CheckConnection(CheckCallback callback) override;

    // Creates and starts the thread once; later calls do nothing.
    void StartThread();
    // Ends and joins the thread (also done by the destructor).
    void Stop();

    // For tests: whether the thread got as far as its loop with each watch,
    // and how many route changes it has handled.
    bool IsWatchingRoute() const;
    bool IsWatchingPower() const;
    int GetHandledRouteChanges() const;

private:
    void Run();
    void RunLoop();
    void HandleRouteChange();
    void HandlePowerEvent(klplatform::PowerEvent event);
    bool TakePowerEvent(klplatform::PowerEvent& event);

    std::mutex m_threadMutex;
    std::thread m_thread;

    mutable std::mutex m_stateMutex;
    std::condition_variable m_wakeUp;
    bool m_stopping = false;
    std::deque<klplatform::PowerEvent> m_powerEvents;
    std::unique_ptr<klplatform::DefaultRouteWatch> m_routeWatch;
    int m_powerSubscription = 0;
    bool m_watchingRoute = false;
    bool m_watchingPower = false;
    int m_routeChanges = 0;
    // The reachability last seen; handlers run on a change only.
    bool m_reachable = false;
};

}  // namespace klnetwork
