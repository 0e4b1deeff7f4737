#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "transport/sessions/SessionTypes.h"

namespace klasiolib
{

class RemoteSession;

// The process-wide registry of live remote sessions, by object number, by
// the peer's client ID and by session ID; among entries with equal keys the
// one that has had its key longest is found first. A registered session is
// kept alive by the registry. Maintains "RemoteSession ListSize".
//
// Going offline ends every session but the outgoing main keep-alive one and
// waits at most two seconds (transport clock) for them to be destroyed;
// those still alive then are ended hard. The waiting is counted against the
// clearing target until going online again (EndClearAllRemoteSessions).
//
// Threads: any. The manager lock is held by every operation but
// ClearAllRemoteSessions's waiting; it may be held while a session's own lock
// is taken, never the other way round. Sessions are released only after
// the manager lock (a session's destruction may call back into the
// manager). ClearAllRemoteSessions blocks its caller, which must not be the
// I/O worker.
class RemoteSessionManager
{
public:
    static constexpr std::chrono::milliseconds kClearWaitLimit{2000};

    RemoteSessionManager() = delete;

    static void AddRemoteSession(const std::shared_ptr<RemoteSession>& session);
    static void RemoveRemoteSession(const RemoteSession& session);
    static void UpdateRemoteSessionMap(const RemoteSession& session, std::uint32_t sessionID);
    static void UpdateRemoteSessionMapClientID(const RemoteSession& session,
                                               std::uint32_t clientID);
    // None for 0.
    static std::shared_ptr<RemoteSession> FindRemoteSession(std::uint32_t sessionID);
    // The first incoming session of the client with that type, other than
    // `excluded` (may be null).
    static std::shared_ptr<RemoteSession> FindIncomingSessionOfClient(
        std::uint32_t clientID, SessionType type, const RemoteSession* excluded);
    // Whether a session's Router carrier has that transport type (1 TCP,
    // 2 HTTP) and that remote address.
    static bool HasSessionFromAddress(std::uint32_t address, int transportType);
    static bool IsSessionRunningForIP(std::uint32_t address, int transportType)
    {
        return HasSessionFromAddress(address, transportType);
    }
    static std::vector<std::shared_ptr<RemoteSession>> GetAllRemoteSessions();
    static std::size_t GetEntryCount();

    static void ClearAllRemoteSessions();
    static void EndClearAllRemoteSessions();
    // From every session's destructor, with the sessions still alive.
    static void SignalSessionDestroyed(std::uint64_t liveCount);

    static std::uint64_t NextObjectNumber();
};

}  // namespace klasiolib
