#include "app/display/MonitorInfoHelper.h"

#include <chrono>

#include "app/display/MonitorInfo.h"
#include "app/events/NotificationCenter.h"
#include "platform/application/loop/MainLoop.h"

namespace klshared
{
namespace
{

constexpr std::chrono::milliseconds kUpdateDelay{300};
constexpr const char* kMonitorInfoChangedNotification = "MonitorInfoChangedNotification";

}  // namespace

MonitorInfoHelper& MonitorInfoHelper::Instance()
{
    // Never destroyed: work queued on the main loop may still name it at exit.
    static MonitorInfoHelper* const instance =
        new MonitorInfoHelper(klplatform::MainLoop::Instance());
    return *instance;
}

MonitorInfoHelper::MonitorInfoHelper(klplatform::MainLoop& loop) : m_loop(loop) {}

void MonitorInfoHelper::ScheduleUpdateOnMainThread()
{
    // A pending update that is already due must not run before the queued
    // ScheduleUpdate restarts the delay: the burst is not over yet.
    CancelUpdate();
    m_loop.Post([this] { ScheduleUpdate(); });
}

void MonitorInfoHelper::ScheduleUpdate()
{
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        generation = ++m_generation;
    }
    m_loop.PostDelayed(kUpdateDelay,
                       [this, generation]
                       {
                           {
                               std::lock_guard<std::mutex> lock(m_mutex);
                               if (generation != m_generation)
                               {
                                   return;
                               }
                           }
                           UpdateMonitorInfos();
                       });
}

void MonitorInfoHelper::CancelUpdate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_generation;
}

void MonitorInfoHelper::UpdateMonitorInfos()
{
    const std::shared_ptr<CMonitorInfo> monitors = CMonitorInfo::GetInstance();
    CMonitorInfo::RefreshMonitorInfo();
    klgui::NotificationCenter::DefaultCenter().Post(kMonitorInfoChangedNotification);
}

}  // namespace klshared
