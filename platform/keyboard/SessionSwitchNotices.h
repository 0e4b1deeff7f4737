#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace klplatform
{

// Told when this user's login session becomes active or inactive (fast user
// switching). Called on the posting thread.
class SessionSwitchObserver
{
public:
    virtual ~SessionSwitchObserver() = default;
    virtual void SessionSwitch(bool becameActive) = 0;
};

// The workspace's notices of login-session switches. This headless system
// has no user switching: nothing posts them but tests (the manager that
// registers for them logs). Any thread; no lock is held while observers
// run.
class SessionSwitchNotices
{
public:
    enum class Notice
    {
        DidBecomeActive,
        DidResignActive
    };

    static SessionSwitchNotices& Instance();

    void AddObserver(Notice notice, std::shared_ptr<SessionSwitchObserver> observer);
    // Removes the observer from every notice.
    void RemoveObserver(const std::shared_ptr<SessionSwitchObserver>& observer);
    void Post(Notice notice);
    std::size_t CountObservers(Notice notice) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<Notice, std::shared_ptr<SessionSwitchObserver>>> m_observers;
};

}  // namespace klplatform
