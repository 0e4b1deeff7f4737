#include "session/CEventHub.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "session/IEventHandler.h"

namespace klshared
{

namespace
{
using EventSignal =
    boost::signals2::signal<void(eEventType, const std::shared_ptr<CEventProperties>&)>;

// The type's signal, made on first use and kept for the hub's life.
std::shared_ptr<EventSignal> SignalOf(std::map<eEventType, std::shared_ptr<EventSignal>>& signals,
                                      eEventType type)
{
    std::shared_ptr<EventSignal>& signal = signals[type];
    if (!signal)
    {
        signal = std::make_shared<EventSignal>();
    }
    return signal;
}
}  // namespace

struct CEventHub::Tables
{
    mutable std::shared_mutex mutex;
    // One signal per type, made on the first registration and kept.
    std::map<eEventType, std::shared_ptr<EventSignal>> signals;
    std::map<const IEventHandler*, std::map<eEventType, boost::signals2::connection>> registrations;
};

std::shared_ptr<CEventHub> CEventHub::GetInstance()
{
    static const std::shared_ptr<CEventHub> instance = std::make_shared<CEventHub>();
    return instance;
}

CEventHub::CEventHub() : m_tables(std::make_unique<Tables>()) {}

CEventHub::~CEventHub() = default;

bool CEventHub::RegisterEvent(eEventType type, const std::shared_ptr<IEventHandler>& handler)
{
    std::unique_lock<std::shared_mutex> lock(m_tables->mutex);
    const std::shared_ptr<EventSignal> signal = SignalOf(m_tables->signals, type);
    auto& entry = m_tables->registrations[handler.get()];
    if (entry.count(type) != 0)
    {
        return false;
    }
    const std::weak_ptr<IEventHandler> weakHandler = handler;
    entry[type] = signal->connect(
        [weakHandler](eEventType raised, const std::shared_ptr<CEventProperties>& properties)
        {
            if (const std::shared_ptr<IEventHandler> alive = weakHandler.lock())
            {
                alive->HandleEvent(raised, properties);
            }
        });
    return true;
}

void CEventHub::UnregisterEvent(eEventType type, const IEventHandler* handler)
{
    if (!TryUnregisterEvent(type, handler))
    {
        klhelper::Log(klhelper::LogFormat(L"CEventHub::UnregisterEvent: failed, type=%1%") %
                          static_cast<int>(type),
                      klhelper::LogLevelWarning);
    }
}

bool CEventHub::IsRegistered(eEventType type, const IEventHandler* handler) const
{
    std::shared_lock<std::shared_mutex> lock(m_tables->mutex);
    const auto entry = m_tables->registrations.find(handler);
    return entry != m_tables->registrations.end() && entry->second.count(type) != 0;
}

boost::signals2::connection CEventHub::ConnectEvent(eEventType type, const EventFunction& function)
{
    std::unique_lock<std::shared_mutex> lock(m_tables->mutex);
    return SignalOf(m_tables->signals, type)->connect(function);
}

void CEventHub::DisconnectEvent(eEventType /*type*/, boost::signals2::connection& connection)
{
    connection.disconnect();
}

bool CEventHub::TryUnregisterEvent(eEventType type, const IEventHandler* handler)
{
    boost::signals2::connection connection;
    {
        std::unique_lock<std::shared_mutex> lock(m_tables->mutex);
        const auto entry = m_tables->registrations.find(handler);
        if (entry == m_tables->registrations.end())
        {
            return false;
        }
        const auto registration = entry->second.find(type);
        if (registration == entry->second.end())
        {
            return false;
        }
        connection = registration->second;
        entry->second.erase(registration);
        if (entry->second.empty())
        {
            m_tables->registrations.erase(entry);
        }
    }
    connection.disconnect();
    return true;
}

void CEventHub::UnregisterAllEvents(const IEventHandler* handler)
{
    std::map<eEventType, boost::signals2::connection> connections;
    {
        std::unique_lock<std::shared_mutex> lock(m_tables->mutex);
        const auto entry = m_tables->registrations.find(handler);
        if (entry == m_tables->registrations.end())
        {
            return;
        }
        connections = std::move(entry->second);
        m_tables->registrations.erase(entry);
    }
    for (auto& registration : connections)
    {
        registration.second.disconnect();
    }
}

void CEventHub::RaiseEvent(eEventType type, const std::shared_ptr<CEventProperties>& properties)
{
    std::shared_ptr<EventSignal> signal;
    {
        std::shared_lock<std::shared_mutex> lock(m_tables->mutex);
        const auto found = m_tables->signals.find(type);
        if (found != m_tables->signals.end())
        {
            signal = found->second;
        }
    }
    if (signal)
    {
        (*signal)(type, properties);
    }
}

}  // namespace klshared
