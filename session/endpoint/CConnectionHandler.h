#pragma once

#include <cstdint>
#include <memory>

#include "core/identity/ParticipantIdentifier.h"

namespace klshared
{

class CConnectParam;
class CParticipantManager;
class CPseudoSocket;
class ISessionManager;

// Binds an object of the interface to one connection: the session's connect
// parameters, its pseudo socket and the session manager that owns it. The
// session manager creates the object, gives it its socket and itself, then
// starts the participant manager.
//
// Threads: set up on the session manager's thread before the session runs;
// the accessors may then be called from any thread (the socket and the
// manager reference are not replaced while the session runs).
class CConnectionHandler
{
public:
    explicit CConnectionHandler(std::shared_ptr<CConnectParam> connectParam);
    virtual ~CConnectionHandler();
    CConnectionHandler(const CConnectionHandler&) = delete;
    CConnectionHandler& operator=(const CConnectionHandler&) = delete;

    // Gives the participant manager its own identifier (this machine's ID,
    // for a LAN connection its first local IPv4 address, and the session
    // ID) and starts its full synchronisation; in meetings it also sets the
    // all-capabilities mode from the meeting option bit 3.
    virtual void StartParticipantManager();
    virtual void SetPseudoSocket(const std::shared_ptr<CPseudoSocket>& socket);
    virtual void SetSessionManager(const std::weak_ptr<ISessionManager>& sessionManager);

    std::shared_ptr<CPseudoSocket> GetPseudoSocket() const { return m_pseudoSocket; }
    // 0 without connect parameters.
    std::uint32_t GetSessionID() const;
    std::shared_ptr<CConnectParam> GetConnectParam() const { return m_connectParam; }
    // Empty without connect parameters.
    std::shared_ptr<CParticipantManager> GetParticipantManager() const;
    klhelper::ParticipantIdentifier GetMyParticipantIdentifier() const;
    std::weak_ptr<ISessionManager> GetSessionManager() const { return m_sessionManager; }

private:
    const std::shared_ptr<CConnectParam> m_connectParam;
    std::weak_ptr<ISessionManager> m_sessionManager;
    std::shared_ptr<CPseudoSocket> m_pseudoSocket;
};

}  // namespace klshared
