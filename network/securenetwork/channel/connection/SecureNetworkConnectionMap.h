#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "network/securenetwork/channel/SecureChannelTimers.h"

namespace klencrypt
{

class SecureNetwork;
class SecureNetworkConnection;

// The process's secure connections, found by remote ID: for each ID the
// incoming connection (made for the peer's client hello), the outgoing one
// whose peer reported the ID as reachable, and the outgoing one still being
// set up for it. Closes connections idle for five minutes (never during the
// clock's first five). Sends prefer the connection being set up, then the
// incoming, then the reachable one.
//
// Threads: any. Two mutexes, entries before activity when both are held;
// connections are reset and connected only after they are released, so a
// connection's update may come back into the map. Owned by a shared pointer.
class SecureNetworkConnectionMap : public std::enable_shared_from_this<SecureNetworkConnectionMap>
{
public:
    static constexpr std::uint64_t kIdleLimitMilliseconds = 300000;
    static constexpr std::chrono::milliseconds kIdleCheckInterval{10000};
    static constexpr std::uint64_t kUseResolutionMilliseconds = 1000;

    explicit SecureNetworkConnectionMap(std::shared_ptr<SecureChannelTimers> timers);
    virtual ~SecureNetworkConnectionMap();
    SecureNetworkConnectionMap(const SecureNetworkConnectionMap&) = delete;
    SecureNetworkConnectionMap& operator=(const SecureNetworkConnectionMap&) = delete;

    // Starts the idle check every 10 seconds.
    virtual void Start();

    // The connection for a send to the ID; a new outgoing one (connected
    // through `network`, or closed at once after Shutdown) when there is none.
    std::shared_ptr<SecureNetworkConnection> GetConnectionForSend(
        std::uint32_t remoteID, const std::shared_ptr<SecureNetwork>& network);
    // A new incoming connection for a client hello from the ID, replacing an
    // earlier one; closed at once after Shutdown.
    std::shared_ptr<SecureNetworkConnection> CreateIncomingConnection(std::uint32_t remoteID);
    // The reachable or incoming connection of the ID with that connection
    // number; empty when none (or after Shutdown).
    std::shared_ptr<SecureNetworkConnection> FindConnection(std::uint32_t remoteID,
                                                            std::uint32_t connectionID);
    // Forgets every connection without closing it; the map goes on.
    void ResetConnections();
    // Final: stops the idle check and forgets everything.
    void Shutdown();

    // Re-indexes a connection after its state or reachable IDs changed.
    void UpdateConnection(const std::shared_ptr<SecureNetworkConnection>& connection);
    void CheckIdleConnections();

    // For tests: the number of entries and of connections with activity.
    std::size_t GetEntryCount() const;
    std::size_t GetActivityCount() const;

protected:
    virtual std::shared_ptr<SecureNetworkConnection> CreateConnectionObject(
        std::uint32_t remoteID, std::uint32_t connectionID, bool incoming);

private:
    // A connection in an entry, with the use the map recorded last through
    // this entry (0 while none): the entry's own bookkeeping, so that a
    // connection forgotten and registered again starts without one.
    struct Slot
    {
        std::shared_ptr<SecureNetworkConnection> connection;
        std::uint64_t recordedUse = 0;

        explicit operator bool() const { return static_cast<bool>(connection); }
        void Reset() { *this = Slot(); }
    };
    struct Entry
    {
        Slot incomingConnection;
        Slot reachableConnection;
        Slot outgoingConnection;

        bool IsEmpty() const
        {
            return !incomingConnection && !reachableConnection && !outgoingConnection;
        }
    };

    static void CallbackTrackHelper(const std::weak_ptr<SecureNetworkConnectionMap>& map,
                                    const std::shared_ptr<SecureNetworkConnection>& connection);
    // Caller holds the entries mutex.
    std::shared_ptr<SecureNetworkConnection> CreateConnection(std::uint32_t remoteID,
                                                              bool incoming);
    // The slot that holds the connection now. Caller holds the entries
    // mutex.
    Slot& RegisterConnection(std::uint32_t remoteID,
                             const std::shared_ptr<SecureNetworkConnection>& connection,
                             bool direct);
    // Records a use of the slot's connection for the idle check, to the
    // second. Caller holds the entries mutex.
    void TouchConnection(Slot& slot);
    void ScheduleIdleCheck();

    const std::shared_ptr<SecureChannelTimers> m_timers;

    mutable std::mutex m_entriesMutex;
    std::uint32_t m_nextConnectionID;
    std::map<std::uint32_t, Entry> m_entries;
    bool m_stopped = false;
    std::shared_ptr<SecureChannelTimers::ScheduledCall> m_idleCheck;

    mutable std::mutex m_activityMutex;
    std::map<std::shared_ptr<SecureNetworkConnection>, std::uint64_t> m_lastUse;
};

}  // namespace klencrypt
