#pragma once

#include <memory>
#include <mutex>

namespace klplatform
{
class SessionSwitchObserver;
}

namespace klshared
{

// Registers one observer for the notices that this user's login session
// becomes active or inactive (injected keys reach only the active session)
// and removes it again. Registering a second observer without removing the
// first forgets the first (it stays registered). Any thread.
class KLUserSessionSwitchManager
{
public:
    KLUserSessionSwitchManager() = default;
    ~KLUserSessionSwitchManager();
    KLUserSessionSwitchManager(const KLUserSessionSwitchManager&) = delete;
    KLUserSessionSwitchManager& operator=(const KLUserSessionSwitchManager&) = delete;

    void RegisterSessionSwitchObserver(std::shared_ptr<klplatform::SessionSwitchObserver> observer);
    void UnregisterSessionSwitchObserver();
    std::shared_ptr<klplatform::SessionSwitchObserver> GetRegisteredObserver() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<klplatform::SessionSwitchObserver> m_registeredObserver;
};

}  // namespace klshared
