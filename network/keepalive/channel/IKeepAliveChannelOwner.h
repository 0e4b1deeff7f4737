#pragma once

#include <cstdint>
#include <memory>

namespace klnetwork
{

// What the keep-alive channel and the network watchdog ask of the
// network side's keep-alive client. The client implements it and installs
// itself while it exists; without one, the orders that need it are logged
// and dropped.
//
// Threads: any; implementations post their work onto their own strand and
// return at once (StopKeepAliveSession may wait for the stop).
class IKeepAliveChannelOwner
{
public:
    virtual ~IKeepAliveChannelOwner() = default;

    // The server asked for a new master login: reconnect after the wait,
    // through the master when `forceMasterLogin`.
    virtual void WaitAndReconnect(std::uint32_t waitMilliseconds, bool forceMasterLogin) = 0;
    // The network came back or the machine woke up.
    virtual void StartKeepAliveSession() = 0;
    // The network went away or the machine goes to sleep.
    virtual void StopKeepAliveSession() = 0;
};

// The process's keep-alive client (null while none exists). Any thread.
std::shared_ptr<IKeepAliveChannelOwner> GetKeepAliveChannelOwner();
void SetKeepAliveChannelOwner(std::shared_ptr<IKeepAliveChannelOwner> owner);

}  // namespace klnetwork
