#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "core/threads/ProcessWideInstance.h"

namespace klhelper
{
class CThread;
}  // namespace klhelper

namespace klshared
{
class CConnectParam;
class CPseudoSocket;
}  // namespace klshared

namespace klgui
{

class CClient;
class SessionManagerClient;

// The running controllers of outgoing sessions: creates the controller of a
// successful login (the outgoing session manager's session factory), keeps
// it until it closes, and stops all of them at shutdown.
//
// Threads: CreateSession on the login thread; the controllers' Close calls
// back on their own threads; StopAll from the main thread. The list's mutex
// is never held while a controller is stopped.
class ClientSessions : public klhelper::ProcessWideInstance<ClientSessions>
{
public:
    // Creates the controller over the session's pseudo socket, starts its
    // participant manager, initialises it and starts its client thread.
    std::shared_ptr<CClient> CreateSession(const std::shared_ptr<klshared::CPseudoSocket>& socket,
                                           const std::shared_ptr<klshared::CConnectParam>& param,
                                           bool directionChange);
    // Makes this the manager's creator of session controllers.
    void InstallInto(SessionManagerClient& manager);

    std::vector<std::shared_ptr<CClient>> GetSessions() const;
    std::shared_ptr<CClient> FindSession(std::uint32_t sessionID) const;
    // Stops every running session and joins its thread, and the thread of
    // every controller that closed before: such a thread may be the last to
    // let go of its controller, whose end must not run while the process
    // is ending. Then lets go of every controller still listed.
    void StopAll();
    // Lets go of a controller whose session went on elsewhere (a change of
    // direction moved it to the incoming side).
    void Remove(const std::shared_ptr<CClient>& client) { Forget(client); }
    // Hears the session ID of each controller that leaves the list (its
    // session ended or went on elsewhere), on the thread that let go of it,
    // outside the list's lock.
    boost::signals2::connection ConnectSessionGone(std::function<void(std::uint32_t)> slot);

private:
    void Forget(const std::shared_ptr<CClient>& client);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CClient>> m_sessions;
    // The threads of closed controllers that had not ended when last looked at.
    std::vector<std::shared_ptr<klhelper::CThread>> m_endingThreads;
    boost::signals2::signal<void(std::uint32_t)> m_sessionGone;
};

}  // namespace klgui
