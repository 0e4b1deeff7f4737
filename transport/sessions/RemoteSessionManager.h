#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace klasiolib
{

class RemoteSession;

// The process-wide registry of live remote sessions: by object number, and
// by session ID (the session that has had an ID longest is found first).
// A registered session is kept alive by the registry. Maintains
// "RemoteSession ListSize". Any thread; its lock may be held while a
// session's own lock is taken, never the other way round.
//
// This is the part the transport uses; the client-ID index and the clearing
// of all sessions at going offline come with the session layer.
class RemoteSessionManager
{
public:
    RemoteSessionManager() = delete;

    static void AddRemoteSession(const std::shared_ptr<RemoteSession>& session);
    static void RemoveRemoteSession(const RemoteSession& session);
    static void UpdateRemoteSessionMap(const RemoteSession& session, std::uint32_t sessionID);
    // None for 0.
    static std::shared_ptr<RemoteSession> FindRemoteSession(std::uint32_t sessionID);
    // Whether a session's Router carrier has that transport type (1 TCP,
    // 2 HTTP) and that remote address.
    static bool IsSessionRunningForIP(std::uint32_t address, int transportType);
    static std::vector<std::shared_ptr<RemoteSession>> GetAllRemoteSessions();
    static std::uint64_t NextObjectNumber();
};

}  // namespace klasiolib
