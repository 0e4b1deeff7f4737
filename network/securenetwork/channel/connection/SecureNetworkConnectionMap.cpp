#include "network/securenetwork/channel/connection/SecureNetworkConnectionMap.h"

#include <algorithm>
#include <vector>

#include "core/logging/Logging.h"
#include "crypto/random/KLAutoSeededRandomPool.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"

namespace klencrypt
{

namespace
{
std::uint32_t RandomFirstConnectionID()
{
    std::uint8_t bytes[4];
    klhelper::KLAutoSeededRandomPool().GenerateBlock(bytes, sizeof(bytes));
    return klhelper::ReadLE32(bytes);
}
}  // namespace

SecureNetworkConnectionMap::SecureNetworkConnectionMap(std::shared_ptr<SecureChannelTimers> timers)
    : m_timers(std::move(timers)), m_nextConnectionID(RandomFirstConnectionID())
{
}

SecureNetworkConnectionMap::~SecureNetworkConnectionMap() = default;

void SecureNetworkConnectionMap::Start()
{
    ScheduleIdleCheck();
}

void SecureNetworkConnectionMap::ScheduleIdleCheck()
{
    // The scheduled call keeps the map alive until it runs, as the idle-check
    // timer of the map does.
    auto self = shared_from_this();
    auto call = m_timers->Schedule(kIdleCheckInterval,
                                   [self](bool expired)
                                   {
                                       if (expired)
                                       {
                                           self->CheckIdleConnections();
                                           self->ScheduleIdleCheck();
                                       }
                                   });
    std::lock_guard<std::mutex> lock(m_entriesMutex);
    if (!m_stopped)
    {
        m_idleCheck = std::move(call);
    }
    // After Shutdown the call is released here and runs as cancelled.
}

std::shared_ptr<SecureNetworkConnection> SecureNetworkConnectionMap::CreateConnectionObject(
    std::uint32_t remoteID, std::uint32_t connectionID, bool incoming)
{
    return std::make_shared<SecureNetworkConnection>(remoteID, connectionID, incoming);
}

std::shared_ptr<SecureNetworkConnection> SecureNetworkConnectionMap::CreateConnection(
    std::uint32_t remoteID, bool incoming)
{
    const std::uint32_t connectionID = m_nextConnectionID++;
    auto connection = CreateConnectionObject(remoteID, connectionID, incoming);
    std::weak_ptr<SecureNetworkConnectionMap> weak = shared_from_this();
    connection->SetUpdateCallback([weak](const std::shared_ptr<SecureNetworkConnection>& updated)
                                  { CallbackTrackHelper(weak, updated); });
    return connection;
}

void SecureNetworkConnectionMap::CallbackTrackHelper(
    const std::weak_ptr<SecureNetworkConnectionMap>& map,
    const std::shared_ptr<SecureNetworkConnection>& connection)
{
    if (const auto self = map.lock())
    {
        self->UpdateConnection(connection);
        return;
    }
    klhelper::Log(
        L"CallbackTrackHelper: SecureNetworkConnection Update with non existing "
        L"Connection map!",
        klhelper::LogLevelError);
}

SecureNetworkConnectionMap::Slot& SecureNetworkConnectionMap::RegisterConnection(
    std::uint32_t remoteID, const std::shared_ptr<SecureNetworkConnection>& connection, bool direct)
{
    Entry& entry = m_entries[remoteID];
    Slot& slot = connection->IsIncoming() ? entry.incomingConnection
                 : direct                 ? entry.outgoingConnection
                                          : entry.reachableConnection;
    if (slot.connection != connection)
    {
        slot = Slot{connection};
    }
    return slot;
}

void SecureNetworkConnectionMap::TouchConnection(Slot& slot)
{
    // Recorded as the end of the current second: further uses within it
    // take no activity mutex, and an idle connection closes at most a second
    // after its five minutes. A slot starts without a use, so a connection
    // registered again records its next one.
    const std::uint64_t now = m_timers->NowMilliseconds();
    const std::uint64_t recorded =
        (now / kUseResolutionMilliseconds + 1) * kUseResolutionMilliseconds;
    if (slot.recordedUse == recorded)
    {
        return;
    }
    slot.recordedUse = recorded;
    std::lock_guard<std::mutex> lock(m_activityMutex);
    m_lastUse[slot.connection] = recorded;
}

std::shared_ptr<SecureNetworkConnection> SecureNetworkConnectionMap::GetConnectionForSend(
    std::uint32_t remoteID, const std::shared_ptr<SecureNetwork>& network)
{
    std::shared_ptr<SecureNetworkConnection> connection;
    bool created = false;
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(m_entriesMutex);
        Slot* slot = nullptr;
        const auto found = m_entries.find(remoteID);
        if (found != m_entries.end())
        {
            Entry& entry = found->second;
            slot = entry.outgoingConnection    ? &entry.outgoingConnection
                   : entry.incomingConnection  ? &entry.incomingConnection
                   : entry.reachableConnection ? &entry.reachableConnection
                                               : nullptr;
        }
        if (slot == nullptr)
        {
            slot = &RegisterConnection(remoteID, CreateConnection(remoteID, false), true);
            created = true;
        }
        connection = slot->connection;
        stopped = m_stopped;
        TouchConnection(*slot);
    }
    if (created)
    {
        if (stopped)
        {
            connection->Reset();
        }
        else
        {
            connection->Connect(network);
        }
    }
    return connection;
}

std::shared_ptr<SecureNetworkConnection> SecureNetworkConnectionMap::CreateIncomingConnection(
    std::uint32_t remoteID)
{
    std::shared_ptr<SecureNetworkConnection> connection;
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(m_entriesMutex);
        connection = CreateConnection(remoteID, true);
        TouchConnection(RegisterConnection(remoteID, connection, true));
        stopped = m_stopped;
    }
    if (stopped)
    {
        connection->Reset();
    }
    return connection;
}

std::shared_ptr<SecureNetworkConnection> SecureNetworkConnectionMap::FindConnection(
    std::uint32_t remoteID, std::uint32_t connectionID)
{
    std::lock_guard<std::mutex> lock(m_entriesMutex);
    if (m_stopped)
    {
        return nullptr;
    }
    const auto found = m_entries.find(remoteID);
    if (found == m_entries.end())
    {
        return nullptr;
    }
    for (Slot* slot : {&found->second.reachableConnection, &found->second.incomingConnection})
    {
        if (*slot && slot->connection->GetConnectionID() == connectionID)
        {
            TouchConnection(*slot);
            return slot->connection;
        }
    }
    return nullptr;
}

void SecureNetworkConnectionMap::UpdateConnection(
    const std::shared_ptr<SecureNetworkConnection>& connection)
{
    std::vector<std::uint32_t> ids = connection->GetReachableIDs();
    const bool closed = connection->GetState() == 0;
    if (closed)
    {
        ids.clear();
    }
    std::sort(ids.begin(), ids.end());
    const bool incoming = connection->IsIncoming();

    std::lock_guard<std::mutex> lock(m_entriesMutex);
    std::vector<std::uint32_t> kept;
    for (auto it = m_entries.begin(); it != m_entries.end();)
    {
        Entry& entry = it->second;
        Slot& slot = incoming ? entry.incomingConnection : entry.reachableConnection;
        if (slot.connection == connection)
        {
            if (std::binary_search(ids.begin(), ids.end(), it->first))
            {
                kept.push_back(it->first);
            }
            else
            {
                slot.Reset();
            }
        }
        if (!incoming && entry.outgoingConnection.connection == connection)
        {
            entry.outgoingConnection.Reset();
        }
        it = entry.IsEmpty() ? m_entries.erase(it) : std::next(it);
    }
    if (closed)
    {
        // After its slots are gone: no use can be recorded for it any more.
        std::lock_guard<std::mutex> activityLock(m_activityMutex);
        m_lastUse.erase(connection);
    }
    for (const std::uint32_t id : ids)
    {
        if (!std::binary_search(kept.begin(), kept.end(), id))
        {
            RegisterConnection(id, connection, false);
        }
    }
}

void SecureNetworkConnectionMap::CheckIdleConnections()
{
    const std::uint64_t now = m_timers->NowMilliseconds();
    if (now < kIdleLimitMilliseconds)
    {
        return;
    }
    std::vector<std::shared_ptr<SecureNetworkConnection>> idle;
    {
        std::lock_guard<std::mutex> lock(m_activityMutex);
        for (auto it = m_lastUse.begin(); it != m_lastUse.end();)
        {
            // A use is recorded up to a second ahead of the clock.
            if (it->second < now && now - it->second > kIdleLimitMilliseconds)
            {
                idle.push_back(it->first);
                it = m_lastUse.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
    for (const auto& connection : idle)
    {
        connection->Reset();
    }
}

void SecureNetworkConnectionMap::ResetConnections()
{
    std::map<std::uint32_t, Entry> entries;
    std::map<std::shared_ptr<SecureNetworkConnection>, std::uint64_t> activity;
    {
        std::lock_guard<std::mutex> lock(m_entriesMutex);
        entries.swap(m_entries);
    }
    {
        std::lock_guard<std::mutex> lock(m_activityMutex);
        activity.swap(m_lastUse);
    }
    // The connections go here, outside the mutexes.
}

void SecureNetworkConnectionMap::Shutdown()
{
    std::shared_ptr<SecureChannelTimers::ScheduledCall> idleCheck;
    {
        std::lock_guard<std::mutex> entriesLock(m_entriesMutex);
        std::lock_guard<std::mutex> activityLock(m_activityMutex);
        m_stopped = true;
        idleCheck = std::move(m_idleCheck);
    }
    ResetConnections();
    // Released last, outside the mutexes: a cancelled check does nothing.
}

std::size_t SecureNetworkConnectionMap::GetEntryCount() const
{
    std::lock_guard<std::mutex> lock(m_entriesMutex);
    return m_entries.size();
}

std::size_t SecureNetworkConnectionMap::GetActivityCount() const
{
    std::lock_guard<std::mutex> lock(m_activityMutex);
    return m_lastUse.size();
}

}  // namespace klencrypt
