#pragma once

#include <functional>
#include <memory>

namespace klclientbase
{
class CParticipantManagerBase;
}

namespace klgui
{

// What keeps a session's own participant record in step with the account
// signed in on this computer. The interface installs the factory; every
// session endpoint makes its own at start-up and keeps it as long as it
// lives. The endpoint only owns it: all the work is the made object's.
class IOwnAccountSync
{
public:
    // Makes the sync of the session whose participant manager is given; the
    // sync holds the manager weakly. Empty when it cannot.
    using Factory = std::function<std::shared_ptr<IOwnAccountSync>(
        const std::weak_ptr<klclientbase::CParticipantManagerBase>& manager)>;

    virtual ~IOwnAccountSync() = default;

    // An empty factory removes the installed one. Any thread.
    static void SetFactory(Factory factory);
    // A sync from the installed factory; empty without one. Any thread.
    static std::shared_ptr<IOwnAccountSync> CreateInstalled(
        const std::weak_ptr<klclientbase::CParticipantManagerBase>& manager);
};

}  // namespace klgui
