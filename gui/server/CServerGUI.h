#pragma once

#include <memory>

namespace klgui
{

class IncomingLoginHandler;

// The interface side of incoming sessions: partner logins and the session
// managers of every direction. Main thread.
class CServerGUI
{
public:
    static std::shared_ptr<CServerGUI> Create();

    // Registers its command handler on the process-wide service link.
    void RegisterCommandHandler();
    // A new session password for incoming sessions.
    void GenerateNewSessionPassword(int flag);
    // Stops the partner logins and the session managers; once.
    void Shutdown();
    bool IsShutDown() const { return m_shutDown; }

private:
    bool m_shutDown = false;
    std::shared_ptr<IncomingLoginHandler> m_loginHandler;
};

}  // namespace klgui
