#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace klhelper
{
class CProcessConnector;
}

namespace klnetwork
{

class IKLClock;

// The local processes that want the router's time (control type 107): one
// entry per process ID, sent the time on subscribing and whenever the
// router clock signals a new one. Entries of connectors that are gone are
// dropped while the list is collected.
//
// Threads: any thread; the mutex guards the entries and the clock and is
// never held while sending. The clock's signal handler holds only a weak
// reference to the implementation, so the owner may go at any time.
class KLRouterClockSubscriptions
{
public:
    KLRouterClockSubscriptions();
    ~KLRouterClockSubscriptions();
    KLRouterClockSubscriptions(const KLRouterClockSubscriptions&) = delete;
    KLRouterClockSubscriptions& operator=(const KLRouterClockSubscriptions&) = delete;

    void Subscribe(const std::shared_ptr<klhelper::CProcessConnector>& connector);
    void Unsubscribe(const std::shared_ptr<klhelper::CProcessConnector>& connector);
    void SendRouterTime(const std::shared_ptr<klhelper::CProcessConnector>& connector);
    void SetRouterClock(const std::shared_ptr<IKLClock>& clock);
    std::size_t GetSubscriberCount() const;

private:
    struct Implementation;
    const std::shared_ptr<Implementation> m_implementation;
};

}  // namespace klnetwork
