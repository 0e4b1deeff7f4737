#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "app/observers/IActivityClock.h"
#include "core/threads/CEvent.h"
#include "core/threads/CThread.h"

namespace klgui
{

// Times named activities, steps that their owner starts and expects to end
// within a given time: logs when each starts and finishes and how long it
// took, reports an activity that overran its time once, and names those
// still running when the observer goes away.
//
// Threads: StartActivity and FinishActivity are called from the owner's
// threads; a thread of the observer's own, "ActivityObserver", wakes at the
// earliest unreported deadline and at least once a minute to report
// overruns. `activitiesChanged` runs on the thread that started or finished
// an activity, `activityTimedOut` on the observer's thread; neither runs
// with the observer's lock held, so both may call back into the observer,
// but neither may destroy it (the process would end: the thread cannot join
// itself). Nothing is called back once the destructor has returned.
class CActivityObserver
{
public:
    // Handed back unchanged (a display-text ID or null); never dereferenced.
    using DisplayText = const void*;

    struct Activity
    {
        std::wstring name;
        DisplayText displayText = nullptr;
        boost::posix_time::ptime started;
        boost::posix_time::ptime deadline;
        bool timedOut = false;  // set once the overrun has been reported
    };

    // The running activities in the order they were started.
    struct ActivityList
    {
        std::vector<std::wstring> names;
        std::vector<DisplayText> displayTexts;
    };

    using ActivitiesChanged = std::function<void(const std::vector<std::wstring>& names,
                                                 const std::vector<DisplayText>& displayTexts)>;
    using ActivityTimedOut = std::function<void(const Activity& activity, DisplayText displayText)>;

    // Either callback may be empty. Starts the observer's thread.
    CActivityObserver(ActivitiesChanged activitiesChanged, ActivityTimedOut activityTimedOut,
                      std::shared_ptr<IActivityClock> clock = IActivityClock::System());
    // Stops and joins the thread, which first logs unfinished activities.
    virtual ~CActivityObserver();
    CActivityObserver(const CActivityObserver&) = delete;
    CActivityObserver& operator=(const CActivityObserver&) = delete;

    void StartActivity(const std::wstring& name, DisplayText displayText,
                       boost::posix_time::time_duration expected);
    // Ends the earliest started activity of that name.
    void FinishActivity(const std::wstring& name);

    ActivityList GetActivities() const;
    // How long the thread may sleep: until the earliest unreported deadline,
    // at most 60 seconds; zero or negative when one has passed.
    boost::posix_time::time_duration GetNextWait() const;
    // Reports every activity whose deadline has passed and that was not yet
    // reported.
    void CheckTimeouts();

private:
    // The event's values.
    static constexpr std::int32_t kWakeUp = 1;
    static constexpr std::int32_t kStop = 4;

    void Run();
    void NotifyActivitiesChanged();
    boost::posix_time::time_duration NextWaitAt(boost::posix_time::ptime now) const;

    const ActivitiesChanged m_activitiesChanged;
    const ActivityTimedOut m_activityTimedOut;
    const std::shared_ptr<IActivityClock> m_clock;
    mutable std::mutex m_mutex;
    std::vector<Activity> m_activities;
    klhelper::CEvent m_event{true};
    std::atomic<bool> m_stopping{false};
    // Started by the constructor once everything it uses exists.
    klhelper::CThread m_thread;
};

}  // namespace klgui
