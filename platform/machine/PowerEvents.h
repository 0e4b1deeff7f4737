#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace klplatform
{

// The system's power notifications. This platform has no session-wide power
// service to ask (no logind here), so the process keeps a source of its
// own that the product's tests and the headless front end drive; the
// watchdog listens to it as it would to the system.
enum class PowerEvent
{
    CanSystemSleep,   // the system asks whether it may sleep
    SystemWillSleep,  // the system goes to sleep
    SystemPoweredOn   // the system woke up
};

// Threads: any. Listeners run on the thread that posts, one event at a
// time, without the source's lock held; they must not unsubscribe
// themselves from within the call.
class PowerEventSource
{
public:
    using Listener = std::function<void(PowerEvent)>;

    static PowerEventSource& Instance();

    // A number for Unsubscribe (never 0).
    int Subscribe(Listener listener);
    // Returns once no call of the listener runs any more.
    void Unsubscribe(int subscription);
    void Post(PowerEvent event);

    // What the listeners answered the system.
    void AllowPowerChange();
    void ReportUserActivity();
    int GetAllowedPowerChanges() const;
    int GetUserActivityReports() const;

private:
    struct Entry
    {
        int id;
        Listener listener;
    };
    mutable std::mutex m_mutex;
    // Held while listeners run, so that Unsubscribe can wait for them.
    std::recursive_mutex m_postMutex;
    std::vector<Entry> m_listeners;
    int m_nextID = 1;
    int m_allowed = 0;
    int m_activity = 0;
};

}  // namespace klplatform
