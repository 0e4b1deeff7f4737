#include "transport/sessions/RemoteSessionManager.h"

#include <map>
#include <mutex>

#include "core/logging/Logging.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
struct SessionRegistry
{
    std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<RemoteSession>> byObjectNumber;
    // Entries with equal IDs keep the order in which they got the ID.
    std::multimap<std::uint32_t, std::uint64_t> bySessionID;
};

SessionRegistry& GetSessionRegistry()
{
    static SessionRegistry registry;
    return registry;
}

void EraseSessionID(SessionRegistry& registry, std::uint64_t objectNumber)
{
    for (auto it = registry.bySessionID.begin(); it != registry.bySessionID.end();)
    {
        it = it->second == objectNumber ? registry.bySessionID.erase(it) : std::next(it);
    }
}

std::mutex g_objectNumberMutex;
std::uint64_t g_lastObjectNumber = 0;
}  // namespace

void RemoteSessionManager::AddRemoteSession(const std::shared_ptr<RemoteSession>& session)
{
    SessionRegistry& registry = GetSessionRegistry();
    const std::uint32_t sessionID = static_cast<std::uint32_t>(session->GetSessionID());
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (!registry.byObjectNumber.emplace(session->GetObjectNumber(), session).second)
    {
        return;
    }
    registry.bySessionID.emplace(sessionID, session->GetObjectNumber());
    IncrementGauge(CAsioStatistics::RemoteSessionListSize);
}

void RemoteSessionManager::RemoveRemoteSession(const RemoteSession& session)
{
    SessionRegistry& registry = GetSessionRegistry();
    std::shared_ptr<RemoteSession> removed;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.byObjectNumber.find(session.GetObjectNumber());
        if (found == registry.byObjectNumber.end())
        {
            return;
        }
        removed = std::move(found->second);
        registry.byObjectNumber.erase(found);
        EraseSessionID(registry, session.GetObjectNumber());
    }
    DecrementGauge(CAsioStatistics::RemoteSessionListSize);
}

void RemoteSessionManager::UpdateRemoteSessionMap(const RemoteSession& session,
                                                  std::uint32_t sessionID)
{
    SessionRegistry& registry = GetSessionRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.byObjectNumber.count(session.GetObjectNumber()) == 0)
    {
        klhelper::Log(klhelper::LogFormat(L"RemoteSessionManager::UpdateRemoteSessionMap(): "
                                          L"RemoteSession %1% not found") %
                          session.GetObjectNumber(),
                      klhelper::LogLevelInfo);
        return;
    }
    EraseSessionID(registry, session.GetObjectNumber());
    registry.bySessionID.emplace(sessionID, session.GetObjectNumber());
}

std::shared_ptr<RemoteSession> RemoteSessionManager::FindRemoteSession(std::uint32_t sessionID)
{
    if (sessionID == 0)
    {
        return nullptr;
    }
    SessionRegistry& registry = GetSessionRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.bySessionID.find(sessionID);
    if (found == registry.bySessionID.end())
    {
        return nullptr;
    }
    const auto session = registry.byObjectNumber.find(found->second);
    return session == registry.byObjectNumber.end() ? nullptr : session->second;
}

bool RemoteSessionManager::IsSessionRunningForIP(std::uint32_t address, int transportType)
{
    for (const auto& session : GetAllRemoteSessions())
    {
        if (session->GetDefaultCarrierType() == transportType &&
            session->GetRemoteIP(CarrierType_Router) == address)
        {
            return true;
        }
    }
    return false;
}

std::vector<std::shared_ptr<RemoteSession>> RemoteSessionManager::GetAllRemoteSessions()
{
    SessionRegistry& registry = GetSessionRegistry();
    std::vector<std::shared_ptr<RemoteSession>> sessions;
    std::lock_guard<std::mutex> lock(registry.mutex);
    sessions.reserve(registry.byObjectNumber.size());
    for (const auto& [number, session] : registry.byObjectNumber)
    {
        sessions.push_back(session);
    }
    return sessions;
}

std::uint64_t RemoteSessionManager::NextObjectNumber()
{
    std::lock_guard<std::mutex> lock(g_objectNumberMutex);
    return ++g_lastObjectNumber;
}

}  // namespace klasiolib
