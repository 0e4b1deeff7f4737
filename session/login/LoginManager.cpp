/*
 * Tracks the process's logins in three separate ways: a list of login objects, a count of login
 * threads, and the partner IDs and addresses whose turn is taken. Each has its own mutex, and
 * LoginThreadStarted is the one place that takes two of them. At exit, Shutdown closes the list
 * and the thread count to newcomers and ends the listed logins, then WaitForLoginThreads waits for
 * the count to reach zero. Turns are handed out as tokens that free their key when released.
 */
#include "session/login/LoginManager.h"

#include <chrono>
#include <utility>

#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLogin.h"

namespace klshared
{
namespace
{
// A login without connect parameters counts as session 0, so a search for 0 finds it too.
std::uint32_t SessionIDOf(const CLogin& login)
{
    const std::shared_ptr<CConnectParam> connectParam = login.GetConnectParam();
    return connectParam ? connectParam->sessionID : 0;
}
}  // namespace

struct LoginManager::Signals
{
    boost::signals2::signal<void()> listEmpty;
};

std::shared_ptr<LoginManager> LoginManager::GetInstance()
{
    // Never destroyed: a login thread may still end while the process exits.
    static const auto* const instance =
        new std::shared_ptr<LoginManager>(std::make_shared<LoginManager>());
    return *instance;
}

LoginManager::LoginManager() : m_signals(std::make_unique<Signals>()) {}

// Defined here because the unique_ptr can destroy Signals only where that type is complete.
LoginManager::~LoginManager() = default;

std::shared_ptr<CLogin> LoginManager::FindLogin(std::uint32_t sessionID) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<CLogin>& login : m_logins)
    {
        if (SessionIDOf(*login) == sessionID)
        {
            return login;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<CLogin>> LoginManager::FindLoginsByKey(std::int32_t key) const
{
    std::vector<std::shared_ptr<CLogin>> found;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<CLogin>& login : m_logins)
    {
        const std::shared_ptr<CConnectParam> connectParam = login->GetConnectParam();
        if (connectParam && connectParam->accessKeyFlag && connectParam->accessKey == key)
        {
            found.push_back(login);
        }
    }
    return found;
}

void LoginManager::AddLogin(const std::shared_ptr<CLogin>& login)
{
    if (!login)
    {
        return;
    }
    const std::uint32_t sessionID = SessionIDOf(*login);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shuttingDown)
    {
        // Nobody would end this login any more: say so rather than lose it
        // without a trace.
        klhelper::Log(klhelper::LogFormat(L"LoginManager::AddLogin: shutting down, login of "
                                          L"session %1% not registered") %
                          sessionID,
                      klhelper::LogLevelWarning);
        return;
    }
    for (const std::shared_ptr<CLogin>& listed : m_logins)
    {
        // The login listed first stays, so after AddLogin a caller cannot assume that FindLogin
        // returns the object it passed.
        if (SessionIDOf(*listed) == sessionID)
        {
            return;
        }
    }
    m_logins.push_back(login);
}

void LoginManager::RemoveLogin(const std::weak_ptr<CLogin>& login)
{
    // Declared before the lock guard and therefore released after it: if this is the last
    // reference, the login is destroyed with the mutex already free.
    const std::shared_ptr<CLogin> alive = login.lock();
    if (!alive)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t before = m_logins.size();
    m_logins.remove(alive);
    // The earlier size matters because a login ended by EndAllLogins may remove itself from a list
    // that is already empty; that must not raise the signal.
    if (before != 0 && m_logins.empty() && !m_signals->listEmpty.empty())
    {
        m_signals->listEmpty();
    }
}

std::list<std::shared_ptr<CLogin>> LoginManager::TakeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Emptying the member in one step leaves the caller a private list to walk without the mutex.
    return std::exchange(m_logins, {});
}

void LoginManager::EndAllLogins()
{
    for (const std::shared_ptr<CLogin>& login : TakeAll())
    {
        login->SendLoginEndToGUI();
    }
}

void LoginManager::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the list is taken: a login added earlier is in that list, a later one is
        // refused. The block then frees the mutex, which TakeAll locks again.
        m_shuttingDown = true;
    }
    EndAllLogins();
}

bool LoginManager::IsShuttingDown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shuttingDown;
}

boost::signals2::connection LoginManager::ConnectListEmpty(std::function<void()> slot)
{
    return m_signals->listEmpty.connect(std::move(slot));
}

bool LoginManager::LoginThreadStarted()
{
    // Both locks, in this order only: Shutdown's flag and the count change
    // together for a waiter that comes after Shutdown.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shuttingDown)
    {
        return false;
    }
    std::lock_guard<std::mutex> threadsLock(m_threadsMutex);
    ++m_runningThreads;
    // Each true needs exactly one LoginThreadEnded. After false there must be none, or the count
    // would fall below the threads really running.
    return true;
}

void LoginManager::LoginThreadEnded()
{
    {
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        --m_runningThreads;
    }
    m_threadsChanged.notify_all();
}

bool LoginManager::WaitForLoginThreads(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_threadsMutex);
    // The condition is tested before the first wait and after every wakeup, so with no threads
    // running this returns at once, even with a limit of zero.
    if (m_threadsChanged.wait_for(lock, limit, [this] { return m_runningThreads == 0; }))
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"LoginManager: %1% login threads still run after %2% ms") %
                      m_runningThreads % limit.count(),
                  klhelper::LogLevelError);
    return false;
}

std::shared_ptr<void> LoginManager::WaitForPartnerTurn(std::uint32_t partnerID,
                                                       const std::function<bool()>& stopped)
{
    // Separate sets keep an ID and an address of the same numeric value from blocking each other.
    return WaitForTurn(m_partnersInTurn, partnerID, stopped);
}

std::shared_ptr<void> LoginManager::WaitForAddressTurn(std::uint32_t address,
                                                       const std::function<bool()>& stopped)
{
    return WaitForTurn(m_addressesInTurn, address, stopped);
}

std::shared_ptr<void> LoginManager::WaitForTurn(std::set<std::uint32_t>& inTurn, std::uint32_t key,
                                                const std::function<bool()>& stopped)
{
    // Short waits: a stop from another thread is seen within them.
    constexpr auto kPoll = std::chrono::milliseconds(20);
    std::unique_lock<std::mutex> lock(m_turnMutex);
    while (inTurn.count(key) != 0)
    {
        // Called with m_turnMutex held, so `stopped` must neither ask for a turn nor release one.
        if (stopped && stopped())
        {
            return nullptr;
        }
        // Frees the mutex while waiting, which lets the holder end its turn. A wakeup may concern
        // another key, so the loop looks again.
        m_turnChanged.wait_for(lock, kPoll);
    }
    // Asked once more because the key may have been free from the start, or freed just as the
    // login was stopped; a stopped login must not take the turn.
    if (stopped && stopped())
    {
        return nullptr;
    }
    inTurn.insert(key);
    // The turn ends with the last copy of the result; the registry outlives
    // every login.
    return std::shared_ptr<void>(new char(0),
                                 [this, &inTurn, key](void* token)
                                 {
                                     delete static_cast<char*>(token);
                                     {
                                         // Releasing the last copy locks m_turnMutex, so it must
                                         // not happen while that mutex is held.
                                         std::lock_guard<std::mutex> turnLock(m_turnMutex);
                                         inTurn.erase(key);
                                     }
                                     // Wakes all waiters because partners and addresses share one
                                     // condition variable; waking a single one could pick a login
                                     // waiting for a different key.
                                     m_turnChanged.notify_all();
                                 });
}

}  // namespace klshared
