#include "transport/connections/ConnectionManager.h"

#include <atomic>
#include <map>
#include <mutex>

#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "transport/connections/IConnection.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
// The I/O worker adds and removes connections, and a connection that the
// registry releases may still log. So the registry is made at load, after the
// logger: the worker is joined at exit before the registry goes (see
// CIOService), and the registry goes before the logger.
struct ConnectionRegistry
{
    ConnectionRegistry() { klhelper::CLogging::Instance(); }

    std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<IConnection>> connections;
};

ConnectionRegistry& GetConnectionRegistry()
{
    static ConnectionRegistry registry;
    return registry;
}

[[maybe_unused]] const bool g_registryMadeAtLoad = (GetConnectionRegistry(), true);

std::atomic<std::uint64_t> g_lastConnectionID{0};
}  // namespace

std::uint64_t ConnectionManager::NextConnectionID()
{
    return ++g_lastConnectionID;
}

void ConnectionManager::AddConnection(const std::shared_ptr<IConnection>& connection)
{
    ConnectionRegistry& registry = GetConnectionRegistry();
    bool inserted = false;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        inserted = registry.connections.emplace(connection->GetConnectionID(), connection).second;
    }
    if (inserted)
    {
        IncrementGauge(CAsioStatistics::ConnectionListSize);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"ConnectionManager::AddConnection(): Inserting Connection "
                                      L"%1% failed") %
                      connection->GetConnectionID(),
                  klhelper::LogLevelError);
}

void ConnectionManager::RemoveConnection(const std::shared_ptr<IConnection>& connection)
{
    ConnectionRegistry& registry = GetConnectionRegistry();
    std::shared_ptr<IConnection> removed;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.connections.find(connection->GetConnectionID());
        if (found != registry.connections.end())
        {
            removed = std::move(found->second);
            registry.connections.erase(found);
        }
    }
    // `removed` is released outside the lock: it may be the last reference.
    if (removed)
    {
        DecrementGauge(CAsioStatistics::ConnectionListSize);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"ConnectionManager::RemoveConnection(): Erasing Connection "
                                      L"%1% failed") %
                      connection->GetConnectionID(),
                  klhelper::LogLevelError);
}

std::size_t ConnectionManager::ReleaseAllConnections()
{
    ConnectionRegistry& registry = GetConnectionRegistry();
    std::map<std::uint64_t, std::shared_ptr<IConnection>> released;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        released.swap(registry.connections);
    }
    for (std::size_t i = 0; i < released.size(); ++i)
    {
        DecrementGauge(CAsioStatistics::ConnectionListSize);
    }
    if (!released.empty())
    {
        klhelper::Log(klhelper::LogFormat(L"ConnectionManager::ReleaseAllConnections(): %1% "
                                          L"connections were still open") %
                          released.size(),
                      klhelper::LogLevelInfo);
    }
    // The connections go here, outside the lock.
    return released.size();
}

std::size_t ConnectionManager::GetConnectionCount()
{
    ConnectionRegistry& registry = GetConnectionRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.connections.size();
}

}  // namespace klasiolib
