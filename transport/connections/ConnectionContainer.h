#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "transport/base/TransportTimer.h"

namespace klasiolib
{

class IConnection;

// The connections that carry one carrier's traffic (usually one), in the
// order they were added, and the timer the carrier runs while it has none.
//
// Threads: the list is guarded by a mutex (carriers, connections and tunnels
// call from their strands); StopAll calls the connections outside the lock.
// The timer operations run on the carrier's strand (the strand given here).
class ConnectionContainer
{
public:
    ConnectionContainer(std::uint64_t ownerNumber, klhelper::IOStrand& carrierStrand);
    virtual ~ConnectionContainer();
    ConnectionContainer(const ConnectionContainer&) = delete;
    ConnectionContainer& operator=(const ConnectionContainer&) = delete;

    // Cancels the timer, sets the connection's read size and appends it.
    void AddConnection(const std::shared_ptr<IConnection>& connection, std::uint32_t readSize);
    // Whether the list is empty afterwards (also when it was not found, which
    // is logged at level 400).
    bool RemoveConnection(const std::shared_ptr<IConnection>& connection);
    std::shared_ptr<IConnection> GetFirstConnection() const;
    std::vector<std::shared_ptr<IConnection>> GetConnections() const;
    std::size_t GetConnectionCount() const;
    bool HasConnections() const;
    void SetReadSize(std::uint32_t size);
    void StopAll();
    void StartTimer(std::chrono::microseconds after, TransportTimer::Handler handler);
    void CancelTimer();
    // Cancels the timer and drops every connection.
    void Clear();

protected:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<IConnection>> m_connections;

private:
    const std::uint64_t m_ownerNumber;
    TransportTimer m_timer;
};

// A connection that can hold a client's GET request waiting for data: the
// incoming HTTP tunnel connection implements it.
class IWaitingGetConnection
{
public:
    virtual ~IWaitingGetConnection() = default;
    virtual bool IsGetRequestWaitingForData() const = 0;
    // Answers the waiting GET with the data queued in its HTTP carrier.
    virtual void SendWaitingGETData(bool measure) = 0;
};

// The container of HTTP carriers.
class ConnectionContainerHttp : public ConnectionContainer
{
public:
    using ConnectionContainer::ConnectionContainer;

    // Under the lock, the first incoming tunnel connection whose GET request
    // waits for data, or none.
    std::shared_ptr<IConnection> GetWaitingGetConnection() const;
};

}  // namespace klasiolib
