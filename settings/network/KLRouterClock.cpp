#include "settings/network/KLRouterClock.h"

#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "core/text/DateTime.h"
#include "settings/store/ISettings.h"

namespace klnetwork
{

struct KLRouterClock::TimeSignal
{
    boost::signals2::signal<void(const std::wstring&)> signal;
};

KLRouterClock::KLRouterClock(std::shared_ptr<klclientbase::IDurationTimer> timer)
    : m_timer(std::move(timer)),
      m_routerTime(boost::posix_time::not_a_date_time),
      m_timeSignal(std::make_unique<TimeSignal>())
{
}

KLRouterClock::~KLRouterClock() = default;

void KLRouterClock::SetRouterTime(const boost::posix_time::ptime& time)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routerTime = time;
    }
    if (!time.is_special())
    {
        m_timeSignal->signal(klhelper::FormatIsoBasicTime(time));
    }
}

boost::signals2::connection KLRouterClock::ConnectTimeChanged(const TimeSlot& slot)
{
    return m_timeSignal->signal.connect(slot);
}

boost::posix_time::ptime KLRouterClock::GetRouterTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_routerTime;
}

std::optional<int> KLRouterClock::GetScheduledRequestDelay() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scheduledDelay;
}

void KLRouterClock::ConnectLoginStateHandler(klhelper::ISettings& settings)
{
    const std::weak_ptr<KLRouterClock> weakClock = weak_from_this();
    klhelper::ISettings* const watched = &settings;
    settings.ConnectBoolChanged(L"Is_Logged_In",
                                [weakClock, watched](const std::wstring&, bool wasLoggedIn)
                                {
                                    if (const auto clock = weakClock.lock())
                                    {
                                        clock->OnLoginStateChanged(*watched, wasLoggedIn);
                                    }
                                });
}

void KLRouterClock::OnLoginStateChanged(klhelper::ISettings& settings, bool wasLoggedIn)
{
    if (wasLoggedIn || !settings.GetBool(L"Is_Logged_In"))
    {
        return;
    }
    klhelper::Log(L"KLRouterClock: new connection available", klhelper::LogLevelVerbose);
    if (GetRouterTime().is_not_a_date_time())
    {
        ScheduleNextRequest(0);
    }
}

void KLRouterClock::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = false;
}

void KLRouterClock::Stop()
{
    klhelper::Log(L"KLRouterClock Stop clock", klhelper::LogLevelVerbose);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_scheduledDelay.reset();
}

void KLRouterClock::Reset()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routerTime = boost::posix_time::not_a_date_time;
    }
    ScheduleNextRequest(0);
}

bool KLRouterClock::IsStopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

void KLRouterClock::ScheduleNextRequest(int delaySeconds)
{
    klhelper::Log(
        klhelper::LogFormat(L"KLRouterClock Schedule next request in %1% seconds") % delaySeconds,
        klhelper::LogLevelInfo);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scheduledDelay = delaySeconds;
}

}  // namespace klnetwork
