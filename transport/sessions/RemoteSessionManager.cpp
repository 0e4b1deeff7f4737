#include "transport/sessions/RemoteSessionManager.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <boost/multi_index/composite_key.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include "core/logging/Logging.h"
#include "transport/base/TransportClock.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
namespace mi = boost::multi_index;

struct RemoteSessionEntry
{
    std::shared_ptr<RemoteSession> session;
    std::uint64_t objectNumber = 0;
    std::uint32_t clientID = 0;
    std::uint32_t sessionID = 0;
    // When the entry got its key: among equal keys the earlier comes first.
    std::uint64_t clientIDStamp = 0;
    std::uint64_t sessionIDStamp = 0;
};

struct ByObjectNumber
{
};
struct ByClientID
{
};
struct BySessionID
{
};

// The ordered indices sort equal keys by the stamp of their keying, so a
// lookup finds the entry that has had the key longest.
using RemoteSessionMap = mi::multi_index_container<
    RemoteSessionEntry,
    mi::indexed_by<
        mi::hashed_unique<mi::tag<ByObjectNumber>, mi::member<RemoteSessionEntry, std::uint64_t,
                                                              &RemoteSessionEntry::objectNumber>>,
        mi::ordered_non_unique<
            mi::tag<ByClientID>,
            mi::composite_key<
                RemoteSessionEntry,
                mi::member<RemoteSessionEntry, std::uint32_t, &RemoteSessionEntry::clientID>,
                mi::member<RemoteSessionEntry, std::uint64_t, &RemoteSessionEntry::clientIDStamp>>>,
        mi::ordered_non_unique<
            mi::tag<BySessionID>,
            mi::composite_key<
                RemoteSessionEntry,
                mi::member<RemoteSessionEntry, std::uint32_t, &RemoteSessionEntry::sessionID>,
                mi::member<RemoteSessionEntry, std::uint64_t,
                           &RemoteSessionEntry::sessionIDStamp>>>>>;

struct ManagerState
{
    std::mutex mutex;
    RemoteSessionMap map;
    std::uint32_t entryCount = 0;
    std::uint64_t lastStamp = 0;

    std::mutex signalMutex;
    std::condition_variable clearing;
    std::atomic<bool> clearingFlag{false};
    std::uint64_t clearingTarget = 0;

    std::mutex objectNumberMutex;
    std::uint64_t lastObjectNumber = 0;
};

ManagerState& State()
{
    static ManagerState state;
    return state;
}

std::uint64_t LiveCount()
{
    return ReadGauge(CAsioStatistics::RemoteSessionCount);
}

bool IsOutgoingMainKeepAlive(const RemoteSession& session)
{
    return session.GetDirection() == SessionDirection::Dir_Outgoing &&
           session.GetSessionType() == SessionType::SessionType_MainKeepAliveConnection;
}

void Rekey(const RemoteSession& session, std::uint32_t RemoteSessionEntry::*field,
           std::uint64_t RemoteSessionEntry::*stamp, std::uint32_t value)
{
    ManagerState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto& byNumber = state.map.get<ByObjectNumber>();
    const auto found = byNumber.find(session.GetObjectNumber());
    if (found == byNumber.end())
    {
        klhelper::Log(klhelper::LogFormat(L"RemoteSessionManager::UpdateRemoteSessionMap(): "
                                          L"RemoteSession %1% not found") %
                          session.GetObjectNumber(),
                      klhelper::LogLevelInfo);
        return;
    }
    if ((*found).*field == value)
    {
        // Re-indexed under the same key: it keeps its place.
        return;
    }
    const std::uint64_t keyed = ++state.lastStamp;
    byNumber.modify(found,
                    [field, stamp, value, keyed](RemoteSessionEntry& entry)
                    {
                        entry.*field = value;
                        entry.*stamp = keyed;
                    });
}
void EndSessionForClearing(RemoteSession& session)
{
    if (session.GetDirection() == SessionDirection::Dir_Outgoing &&
        session.GetConnectionCount() != 0)
    {
        // Reading again lets the session hear its peer's answer to the end.
        if (const auto carrier = session.FindCarrier(CarrierSelector_CurrentCarrier))
        {
            carrier->StartReading();
        }
    }
    session.EndSession(0);
}

// Once the clearing waited its limit: the sessions still there (but the
// keep-alive ones) lose their carriers at once.
void EndCarriersOfRemainingSessions(std::uint64_t limitMs)
{
    std::vector<std::shared_ptr<RemoteSession>> left = RemoteSessionManager::GetAllRemoteSessions();
    left.erase(std::remove_if(left.begin(), left.end(),
                              [](const std::shared_ptr<RemoteSession>& session)
                              { return IsOutgoingMainKeepAlive(*session); }),
               left.end());
    klhelper::Log(klhelper::LogFormat(L"RemoteSessionManager::ClearAllRemoteSessions(): "
                                      L"Timeout, %1% RemoteSessions left after %2% seconds") %
                      left.size() % (limitMs / 1000),
                  klhelper::LogLevelError);
    for (const auto& session : left)
    {
        session->EndAllCarriers(true);
    }
}

}  // namespace

void RemoteSessionManager::AddRemoteSession(const std::shared_ptr<RemoteSession>& session)
{
    RemoteSessionEntry entry;
    entry.session = session;
    entry.objectNumber = session->GetObjectNumber();
    entry.clientID = session->GetClientID();
    ManagerState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    entry.sessionID = static_cast<std::uint32_t>(session->GetSessionID());
    entry.clientIDStamp = ++state.lastStamp;
    entry.sessionIDStamp = entry.clientIDStamp;
    if (!state.map.insert(std::move(entry)).second)
    {
        return;
    }
    ++state.entryCount;
    IncrementGauge(CAsioStatistics::RemoteSessionListSize);
}

void RemoteSessionManager::RemoveRemoteSession(const RemoteSession& session)
{
    ManagerState& state = State();
    std::shared_ptr<RemoteSession> removed;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        auto& byNumber = state.map.get<ByObjectNumber>();
        const auto found = byNumber.find(session.GetObjectNumber());
        if (found == byNumber.end())
        {
            return;
        }
        removed = found->session;
        --state.entryCount;
        byNumber.erase(found);
    }
    DecrementGauge(CAsioStatistics::RemoteSessionListSize);
    // The map's reference goes here, outside the manager lock: the session's
    // destruction takes the signal lock, which ClearAllRemoteSessions holds
    // while it takes the manager lock.
    removed.reset();
}

void RemoteSessionManager::UpdateRemoteSessionMap(const RemoteSession& session,
                                                  std::uint32_t sessionID)
{
    Rekey(session, &RemoteSessionEntry::sessionID, &RemoteSessionEntry::sessionIDStamp, sessionID);
}

void RemoteSessionManager::UpdateRemoteSessionMapClientID(const RemoteSession& session,
                                                          std::uint32_t clientID)
{
    Rekey(session, &RemoteSessionEntry::clientID, &RemoteSessionEntry::clientIDStamp, clientID);
}

std::shared_ptr<RemoteSession> RemoteSessionManager::FindRemoteSession(std::uint32_t sessionID)
{
    if (sessionID == 0)
    {
        return nullptr;
    }
    ManagerState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto range = state.map.get<BySessionID>().equal_range(boost::make_tuple(sessionID));
    return range.first == range.second ? nullptr : range.first->session;
}

std::shared_ptr<RemoteSession> RemoteSessionManager::FindIncomingSessionOfClient(
    std::uint32_t clientID, SessionType type, const RemoteSession* excluded)
{
    ManagerState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto range = state.map.get<ByClientID>().equal_range(boost::make_tuple(clientID));
    for (auto it = range.first; it != range.second; ++it)
    {
        const RemoteSession& session = *it->session;
        if (session.GetSessionType() == type &&
            session.GetDirection() == SessionDirection::Dir_Incoming && &session != excluded)
        {
            return it->session;
        }
    }
    return nullptr;
}

bool RemoteSessionManager::HasSessionFromAddress(std::uint32_t address, int transportType)
{
    ManagerState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const RemoteSessionEntry& entry : state.map)
    {
        if (entry.session->GetDefaultCarrierType() == transportType &&
            entry.session->GetRemoteIP(CarrierType_Router) == address)
        {
            return true;
        }
    }
    return false;
}

std::vector<std::shared_ptr<RemoteSession>> RemoteSessionManager::GetAllRemoteSessions()
{
    ManagerState& state = State();
    std::vector<std::shared_ptr<RemoteSession>> sessions;
    std::lock_guard<std::mutex> lock(state.mutex);
    sessions.reserve(state.entryCount);
    for (const RemoteSessionEntry& entry : state.map)
    {
        sessions.push_back(entry.session);
    }
    return sessions;
}

std::size_t RemoteSessionManager::GetEntryCount()
{
    ManagerState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.entryCount;
}

void RemoteSessionManager::ClearAllRemoteSessions()
{
    ManagerState& state = State();
    bool endedAny = false;
    std::uint64_t target = 0;
    // Dropped only after the signal lock: the last reference to a session
    // may be here, and its destruction takes that lock.
    std::vector<std::shared_ptr<RemoteSession>> snapshot;
    {
        std::lock_guard<std::mutex> signalLock(state.signalMutex);
        state.clearingFlag = true;
        state.clearingTarget = 0;
        snapshot = GetAllRemoteSessions();
        klhelper::Log(klhelper::LogFormat(L"RemoteSessionManager::ClearAllRemoteSessions(): "
                                          L"RemoteSession Count: %1%") %
                          snapshot.size(),
                      klhelper::LogLevelInfo);
        for (const auto& session : snapshot)
        {
            if (IsOutgoingMainKeepAlive(*session))
            {
                ++state.clearingTarget;
                continue;
            }
            EndSessionForClearing(*session);
            endedAny = true;
        }
        target = state.clearingTarget;
    }
    klhelper::Log(klhelper::LogFormat(L"RemoteSessionManager::ClearAllRemoteSessions: ignoring %1% "
                                      L"outgoing keep-alive sessions") %
                      target,
                  klhelper::LogLevelVerbose);
    snapshot.clear();
    if (!endedAny)
    {
        klhelper::Log(L"RemoteSessionManager::ClearAllRemoteSessions: no sessions to wait for",
                      klhelper::LogLevelVerbose);
        return;
    }

    std::unique_lock<std::mutex> signalLock(state.signalMutex);
    const std::uint64_t startMs = TransportClock::NowMilliseconds();
    const std::uint64_t limitMs = static_cast<std::uint64_t>(kClearWaitLimit.count());
    while (LiveCount() > state.clearingTarget)
    {
        const std::uint64_t elapsed = TransportClock::NowMilliseconds() - startMs;
        if (elapsed < limitMs)
        {
            // In slices when tests move the clock, so that a moved clock is
            // noticed.
            auto wait = std::chrono::milliseconds(limitMs - elapsed);
            if (TransportClock::IsAdvancedByTests())
            {
                wait = std::min(wait, std::chrono::milliseconds(10));
            }
            state.clearing.wait_for(signalLock, wait);
            continue;
        }
        if (LiveCount() <= state.clearingTarget)
        {
            break;
        }
        klhelper::Log(
            klhelper::LogFormat(L"RemoteSessionManager::ClearAllRemoteSessions(): timeout "
                                L"after %1%ms, RemoteSessionCount=%2%, "
                                L"RemoteSessionSignalCount=%3%") %
                elapsed % LiveCount() % state.clearingTarget,
            klhelper::LogLevelVerbose);
        signalLock.unlock();
        EndCarriersOfRemainingSessions(limitMs);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"RemoteSessionManager::ClearAllRemoteSessions(): Waited "
                                      L"%1%ms") %
                      (TransportClock::NowMilliseconds() - startMs),
                  klhelper::LogLevelInfo);
}

void RemoteSessionManager::EndClearAllRemoteSessions()
{
    ManagerState& state = State();
    std::lock_guard<std::mutex> signalLock(state.signalMutex);
    state.clearingFlag = false;
}

void RemoteSessionManager::SignalSessionDestroyed(std::uint64_t liveCount)
{
    ManagerState& state = State();
    // Outside a clearing destructors do not take the signal lock at all.
    if (!state.clearingFlag.load())
    {
        return;
    }
    {
        std::lock_guard<std::mutex> signalLock(state.signalMutex);
        if (!state.clearingFlag.load() || liveCount != state.clearingTarget)
        {
            return;
        }
    }
    state.clearing.notify_all();
}

std::uint64_t RemoteSessionManager::NextObjectNumber()
{
    ManagerState& state = State();
    std::lock_guard<std::mutex> lock(state.objectNumberMutex);
    return ++state.lastObjectNumber;
}

}  // namespace klasiolib
