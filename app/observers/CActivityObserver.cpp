/*
 * Keeps a list of running activities with their deadlines and lets a thread of its own sleep until
 * the next one is due. Starting or finishing an activity changes the list under the mutex, calls
 * the owner back with a copy of it, and sets the event so that the thread works out its sleep
 * anew. When a deadline passes, the thread marks the activity, and the mark keeps it out of later
 * waits and reports while it stays in the list until it is finished.
 */
#include "app/observers/CActivityObserver.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"

namespace klgui
{

namespace
{
const boost::posix_time::time_duration kLongestWait = boost::posix_time::seconds(60);
}  // namespace

CActivityObserver::CActivityObserver(ActivitiesChanged activitiesChanged,
                                     ActivityTimedOut activityTimedOut,
                                     std::shared_ptr<IActivityClock> clock)
    : m_activitiesChanged(std::move(activitiesChanged)),
      m_activityTimedOut(std::move(activityTimedOut)),
      m_clock(std::move(clock)),
      m_thread([this] { Run(); })
{
    // Started in the body, after all members are built, since Run() uses the clock, the mutex and
    // the event at once.
    m_thread.Start();
}

CActivityObserver::~CActivityObserver()
{
    if (m_thread.IsOwnThread())
    {
        // Its thread would go on in Run() with this object gone.
        klhelper::Log(L"CActivityObserver: destroyed on its own thread, which cannot join itself",
                      klhelper::LogLevelCritical);
        std::terminate();
    }
    // The flag is set before the event, so a thread that is busy or wakes with another value still
    // finds it and leaves the loop. The join comes last because Run() uses the members until it
    // returns.
    m_stopping = true;
    m_event.Set(kStop, true);
    m_thread.JoinWithin(klhelper::CThread::kDefaultJoinLimit);
}

void CActivityObserver::StartActivity(const std::wstring& name, DisplayText displayText,
                                      boost::posix_time::time_duration expected)
{
    Activity activity;
    activity.name = name;
    activity.displayText = displayText;
    // Both times come from one reading of the clock: started at 12:00:00 with 30 seconds expected,
    // the deadline is 12:00:30. Names are not checked for duplicates, so the same name started
    // twice gives two entries.
    activity.started = m_clock->Now();
    activity.deadline = activity.started + expected;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        klhelper::Log(klhelper::LogFormat(L"Started activity: %1%") % name,
                      klhelper::LogLevelVerbose);
        m_activities.push_back(std::move(activity));
    }
    // Called after the lock's block has ended, because GetActivities takes the same mutex, which
    // is not recursive.
    NotifyActivitiesChanged();
    // The thread may be asleep for up to a minute; without this wake-up an activity due in 5
    // seconds would be noticed only when that sleep ends.
    m_event.Set(kWakeUp, true);
}

void CActivityObserver::FinishActivity(const std::wstring& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found =
            std::find_if(m_activities.begin(), m_activities.end(),
                         [&name](const Activity& activity) { return activity.name == name; });
        // An unknown name changes nothing in the list, but the callback and the wake-up below
        // still happen.
        if (found == m_activities.end())
        {
            klhelper::Log(klhelper::LogFormat(L"Could not find activity: %1%") % name,
                          klhelper::LogLevelWarning);
        }
        else
        {
            const boost::posix_time::ptime now = m_clock->Now();
            // The division drops the remainder: 1999 microseconds are logged as 1 ms.
            const std::int64_t tookMs = (now - found->started).total_microseconds() / 1000;
            const int level = found->deadline >= now ? 70 : 100;
            klhelper::Log(
                klhelper::LogFormat(L"Finished activity: %1% (took %2% ms)") % name % tookMs,
                level);
            // Must follow the log lines above, which read the entry through the iterator that this
            // call invalidates.
            m_activities.erase(found);
        }
    }
    NotifyActivitiesChanged();
    m_event.Set(kWakeUp, true);
}

CActivityObserver::ActivityList CActivityObserver::GetActivities() const
{
    ActivityList list;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Activity& activity : m_activities)
    {
        list.names.push_back(activity.name);
        list.displayTexts.push_back(activity.displayText);
    }
    return list;
}

boost::posix_time::time_duration CActivityObserver::GetNextWait() const
{
    return NextWaitAt(m_clock->Now());
}

// Takes the time from the caller so that Run() can add the result to the very same reading: at
// 10:00:00 with a deadline of 10:00:05 it returns 5 seconds, and the thread waits until 10:00:05.
boost::posix_time::time_duration CActivityObserver::NextWaitAt(boost::posix_time::ptime now) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    boost::posix_time::time_duration wait = kLongestWait;
    for (const Activity& activity : m_activities)
    {
        // A reported activity is left out, since its negative remainder would otherwise keep the
        // wait at zero or below and make Run() spin until the activity is finished.
        if (!activity.timedOut)
        {
            wait = std::min(wait, activity.deadline - now);
        }
    }
    return wait;
}

void CActivityObserver::CheckTimeouts()
{
    // Copies of the overdue entries, so that the callbacks run without the lock and stay valid if
    // FinishActivity erases the originals meanwhile.
    std::vector<Activity> overrun;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const boost::posix_time::ptime now = m_clock->Now();
        for (Activity& activity : m_activities)
        {
            if (!activity.timedOut && (activity.deadline - now) <= boost::posix_time::seconds(0))
            {
                // Marked under the lock, before the callback runs, so a second or concurrent call
                // does not report the activity again.
                activity.timedOut = true;
                overrun.push_back(activity);
            }
        }
    }
    for (const Activity& activity : overrun)
    {
        klhelper::Log(klhelper::LogFormat(L"Activity timed out: %1%") % activity.name,
                      klhelper::LogLevelWarning);
        if (m_activityTimedOut)
        {
            m_activityTimedOut(activity, activity.displayText);
        }
    }
}

void CActivityObserver::Run()
{
    klhelper::LogThreadName(L"ActivityObserver");
    while (!m_stopping)
    {
        const boost::posix_time::ptime now = m_clock->Now();
        if (m_clock->WaitUntil(m_event, now + NextWaitAt(now)) == kStop || m_stopping)
        {
            break;
        }
        // The thread also gets here after a wake-up for a changed list, so the wait is computed
        // again with a new time and timeouts are checked only if a deadline has passed.
        if (GetNextWait() <= boost::posix_time::seconds(0))
        {
            CheckTimeouts();
        }
    }

    // Runs on the observer's thread after the loop, while the destructor is waiting in its join,
    // so the list still exists.
    const ActivityList remaining = GetActivities();
    if (!remaining.names.empty())
    {
        std::wstring names;
        for (const std::wstring& name : remaining.names)
        {
            names += (names.empty() ? L"" : L", ") + name;
        }
        klhelper::Log(
            klhelper::LogFormat(L"The following activities didn't finish properly: %1%") % names,
            klhelper::LogLevelWarning);
    }
}

void CActivityObserver::NotifyActivitiesChanged()
{
    if (m_activitiesChanged)
    {
        // The copy is complete and the lock released before the callback starts; callbacks from
        // two threads can therefore overlap.
        const ActivityList list = GetActivities();
        m_activitiesChanged(list.names, list.displayTexts);
    }
}

}  // namespace klgui
