#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/threads/SignalConnectionDeclarations.h"

namespace klshared
{

class CLogin;

// The process-wide registry of the running partner logins.
//
// Threads: every operation takes the registry's (non-recursive) mutex;
// logins are ended outside it, so a login that removes itself while it is
// being ended does not deadlock. The empty-list signal is raised inside the
// lock: its handlers must not call the registry.
class LoginManager
{
public:
    static std::shared_ptr<LoginManager> GetInstance();

    LoginManager();
    ~LoginManager();
    LoginManager(const LoginManager&) = delete;
    LoginManager& operator=(const LoginManager&) = delete;

    // The running login of the session ID, or empty.
    std::shared_ptr<CLogin> FindLogin(std::uint32_t sessionID) const;
    // The running logins whose connect parameters carry the access-key flag
    // and the key.
    std::vector<std::shared_ptr<CLogin>> FindLoginsByKey(std::int32_t key) const;
    // Appended unless empty, shutting down or a login of the same session ID
    // is listed.
    void AddLogin(const std::shared_ptr<CLogin>& login);
    // Every entry of the login, if it still exists; the signal when the list
    // becomes empty by this.
    void RemoveLogin(const std::weak_ptr<CLogin>& login);
    // Takes every login out and ends each (SendLoginEndToGUI).
    void EndAllLogins();
    // The same, and from now on AddLogin ignores every login.
    void Shutdown();
    bool IsShuttingDown() const;

    boost::signals2::connection ConnectListEmpty(std::function<void()> slot);

    // A login thread counts from its start until it has let go of its
    // login; the process must not exit under one that is still ending.
    // Once shutting down no thread starts any more (false): the wait for
    // the running ones may already be over.
    bool LoginThreadStarted();
    void LoginThreadEnded();
    // After Shutdown: waits at most `limit` for every login thread to end;
    // false (logged) when some still run.
    bool WaitForLoginThreads(std::chrono::milliseconds limit);

    // Logins of one partner authenticate one at a time in the process, so
    // that parallel sessions cannot multiply the attempts their shared block
    // record allows. Waits for the partner's turn (polling `stopped`, which
    // ends the wait with an empty result); the turn lasts while the result
    // lives.
    std::shared_ptr<void> WaitForPartnerTurn(std::uint32_t partnerID,
                                             const std::function<bool()>& stopped);
    // The same for logins from one partner address (kept apart from the IDs:
    // a login takes its ID's turn first, then its address's).
    std::shared_ptr<void> WaitForAddressTurn(std::uint32_t address,
                                             const std::function<bool()>& stopped);

private:
    struct Signals;
    std::list<std::shared_ptr<CLogin>> TakeAll();
    std::shared_ptr<void> WaitForTurn(std::set<std::uint32_t>& inTurn, std::uint32_t key,
                                      const std::function<bool()>& stopped);

    mutable std::mutex m_mutex;
    std::list<std::shared_ptr<CLogin>> m_logins;
    bool m_shuttingDown = false;
    std::mutex m_turnMutex;
    std::condition_variable m_turnChanged;
    std::set<std::uint32_t> m_partnersInTurn;
    std::set<std::uint32_t> m_addressesInTurn;
    const std::unique_ptr<Signals> m_signals;
    std::mutex m_threadsMutex;
    std::condition_variable m_threadsChanged;
    int m_runningThreads = 0;
};

}  // namespace klshared
