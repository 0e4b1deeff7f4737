#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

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
    // Applies a password-security level ("Security_PasswordStrength") for
    // incoming sessions.
    void EnforcePasswordSecurity(int level);
    int GetEnforcedPasswordSecurity() const { return m_passwordSecurity; }

    // Shields one of this program's windows from a partner's remote input:
    // a window not yet in the set is added and the whole set goes to the
    // desktop process (type 24, class 1, parameter 1 the identifiers as
    // consecutive 8-byte values). Any thread.
    void BlockWindowForRemoteInput(std::int64_t windowId);
    // A window the meeting must (not) show: type 20, class 1, parameter 2
    // the identifier, 4 = 20 add or 21 remove, to the desktop process.
    void AddWindowToMeetingBlacklist(std::int64_t windowId);
    void RemoveWindowFromMeetingBlacklist(std::int64_t windowId);
    // Stops the partner logins and the session managers; once.
    void Shutdown();
    bool IsShutDown() const { return m_shutDown; }

private:
    void SendMeetingBlacklist(std::int64_t windowId, std::uint32_t operation);

    bool m_shutDown = false;
    std::shared_ptr<IncomingLoginHandler> m_loginHandler;
    int m_passwordSecurity = 0;
    std::mutex m_blockedMutex;
    std::set<std::int64_t> m_blockedWindows;
};

// The process-wide incoming-side object: set by the start-up, empty before
// and after. Readers get a counted copy. Any thread.
std::shared_ptr<CServerGUI> GetServerGUI();
void SetServerGUI(std::shared_ptr<CServerGUI> server);

}  // namespace klgui
