#include "network/watchdog/CNetwatchDogLinux.h"

#include <pthread.h>

#include "core/logging/Logging.h"
#include "core/net/UnknownHostNames.h"
#include "network/keepalive/channel/IKeepAliveChannelOwner.h"
#include "platform/machine/DefaultRouteWatch.h"
#include "platform/machine/PowerEvents.h"

namespace klnetwork
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;
using klplatform::PowerEvent;
using klplatform::PowerEventSource;
}  // namespace

CNetwatchDogLinux::CNetwatchDogLinux(Options options) : CNetWatchdog(std::move(options)) {}

CNetwatchDogLinux::~CNetwatchDogLinux()
{
    Stop();
}

void CNetwatchDogLinux::CheckConnection(CheckCallback callback)
{
    RunCheck(std::move(callback));
}

void CNetwatchDogLinux::StartThread()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable())
    {
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

void CNetwatchDogLinux::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_stopping = true;
        if (m_routeWatch)
        {
            m_routeWatch->Interrupt();
        }
    }
    m_wakeUp.notify_all();
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

bool CNetwatchDogLinux::IsWatchingRoute() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_watchingRoute;
}

bool CNetwatchDogLinux::IsWatchingPower() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_watchingPower;
}

int CNetwatchDogLinux::GetHandledRouteChanges() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_routeChanges;
}

void CNetwatchDogLinux::Run()
{
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), "NetWatchdog");
    int error = 0;
    std::unique_ptr<klplatform::DefaultRouteWatch> routeWatch =
        klplatform::DefaultRouteWatch::Create(error);
    if (!routeWatch)
    {
        Log(LogFormat(L"NetWatchdog: no default-route watch (error %1%)") % error,
            klhelper::LogLevelWarning);
    }
    const bool reachable = routeWatch && routeWatch->HasDefaultRoute();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_stopping)
        {
            // Stopped before the thread came to run: nothing is attached.
            return;
        }
        m_routeWatch = std::move(routeWatch);
        m_reachable = reachable;
        m_watchingRoute = m_routeWatch != nullptr;
    }
    const int subscription = PowerEventSource::Instance().Subscribe(
        [this](PowerEvent event)
        {
            {
                std::lock_guard<std::mutex> lock(m_stateMutex);
                m_powerEvents.push_back(event);
                if (m_routeWatch)
                {
                    m_routeWatch->Wake();
                }
            }
            m_wakeUp.notify_all();
        });
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_powerSubscription = subscription;
        m_watchingPower = true;
    }
    RunLoop();
    PowerEventSource::Instance().Unsubscribe(subscription);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_watchingPower = false;
    m_watchingRoute = false;
}

void CNetwatchDogLinux::RunLoop()
{
    for (;;)
    {
        PowerEvent event;
        while (TakePowerEvent(event))
        {
            HandlePowerEvent(event);
        }
        klplatform::DefaultRouteWatch* watch = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_stateMutex);
            if (m_stopping)
            {
                return;
            }
            watch = m_routeWatch.get();
            if (!watch)
            {
                m_wakeUp.wait(lock, [this] { return m_stopping || !m_powerEvents.empty(); });
                continue;
            }
        }
        // The watch lives until this thread ends (it is only replaced here).
        int error = 0;
        switch (watch->Wait(error))
        {
            case klplatform::DefaultRouteWatch::WaitResult::RouteChanged:
                HandleRouteChange();
                break;
            case klplatform::DefaultRouteWatch::WaitResult::Woken:
                break;
            case klplatform::DefaultRouteWatch::WaitResult::Interrupted:
                return;
            case klplatform::DefaultRouteWatch::WaitResult::Failed:
            {
                Log(LogFormat(L"NetWatchdog: default-route watch failed (error %1%)") % error,
                    klhelper::LogLevelWarning);
                std::lock_guard<std::mutex> lock(m_stateMutex);
                m_watchingRoute = false;
                m_routeWatch.reset();
                break;
            }
        }
    }
}

bool CNetwatchDogLinux::TakePowerEvent(PowerEvent& event)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_powerEvents.empty())
    {
        return false;
    }
    event = m_powerEvents.front();
    m_powerEvents.pop_front();
    return true;
}

void CNetwatchDogLinux::HandleRouteChange()
{
    // Another way out may reach a DNS server that knows a name that failed.
    klhelper::UnknownHostNames::ForgetAll();
    klplatform::DefaultRouteWatch* watch = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        watch = m_routeWatch.get();
    }
    // Only this thread replaces the watch; the dump runs without the lock,
    // so that power events are queued meanwhile.
    const bool reachable = watch != nullptr && watch->HasDefaultRoute();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        ++m_routeChanges;
        if (reachable == m_reachable)
        {
            return;
        }
        m_reachable = reachable;
    }
    if (!reachable)
    {
        GoOffline(false);
        return;
    }
    const bool wasOffline = IsOffline();
    SetLanState(true);
    if (wasOffline)
    {
        if (const auto owner = GetKeepAliveChannelOwner())
        {
            owner->StartKeepAliveSession();
        }
    }
}

void CNetwatchDogLinux::HandlePowerEvent(PowerEvent event)
{
    switch (event)
    {
        case PowerEvent::SystemPoweredOn:
            OnStandby(true);
            PowerEventSource::Instance().ReportUserActivity();
            break;
        case PowerEvent::SystemWillSleep:
            // The system waits for the answer; the sessions are closed after.
            PowerEventSource::Instance().AllowPowerChange();
            OnStandby(false);
            break;
        case PowerEvent::CanSystemSleep:
            PowerEventSource::Instance().AllowPowerChange();
            break;
    }
}

}  // namespace klnetwork
