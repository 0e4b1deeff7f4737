#pragma once

#include <cstdint>
#include <mutex>

namespace klplatform
{
class MainLoop;
}

namespace klshared
{

// Carries rebuilds of the monitor list onto the main thread and coalesces
// bursts of display changes: each scheduled update restarts a 0.3-second
// delay, so a burst ends in one rebuild, announced with the notification
// "MonitorInfoChangedNotification" of the default centre.
class MonitorInfoHelper
{
public:
    // The process-wide helper, on the process's main loop; never destroyed,
    // so that delayed work queued on the loop may always name it.
    static MonitorInfoHelper& Instance();

    MonitorInfoHelper(const MonitorInfoHelper&) = delete;
    MonitorInfoHelper& operator=(const MonitorInfoHelper&) = delete;

    // Any thread: cancels a pending update at once and queues ScheduleUpdate
    // on the main thread without waiting.
    void ScheduleUpdateOnMainThread();
    // Main thread: cancels a pending update and schedules one 0.3 s from now.
    void ScheduleUpdate();
    // Any thread: a pending update does not run.
    void CancelUpdate();
    // Main thread: rebuilds the list and posts the notification.
    void UpdateMonitorInfos();

private:
    explicit MonitorInfoHelper(klplatform::MainLoop& loop);
    ~MonitorInfoHelper() = default;

    klplatform::MainLoop& m_loop;
    std::mutex m_mutex;
    // A delayed update runs only while its generation is still the current
    // one; scheduling or cancelling moves it on.
    std::uint64_t m_generation = 0;
};

}  // namespace klshared
