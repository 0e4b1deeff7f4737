#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/io/CIOService.h"
#include "core/io/CProcessConnector.h"
#include "core/io/CTcpProcessConnector.h"
#include "core/io/ProcessConnectorList.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{

// Listens on a TCP port (127.0.0.1 for the IPC link, backlog 128) and turns
// every accepted connection into a CTcpProcessConnector that reports to the
// one event function. The accepted connectors are listed, in accept order,
// until the owner removes them.
//
// An accept that fails for lack of resources (file descriptors, buffers,
// memory) or because the peer aborted is logged and retried after
// kAcceptRetryDelay, so that a passing shortage does not leave the server
// deaf; any other failure ends accepting.
//
// Threads: accepts and their completions run on the one I/O worker; the
// completions hold only a weak reference to the server. The list is guarded
// by a mutex; every public operation may be called from any thread. The
// new-connection function runs on the I/O worker before the connector reads
// and is listed; it must not be called after Stop has returned, so Stop
// waits for a running one (do not call Stop from inside it).
template <typename IOServiceHolder>
class CAcceptServerTemplate
    : public std::enable_shared_from_this<CAcceptServerTemplate<IOServiceHolder>>
{
public:
    using Connector = CTcpProcessConnectorTemplate<IOServiceHolder>;
    using Ipv4Address = typename Connector::Ipv4Address;
    // Decides on each accepted connection before it reads: false refuses it
    // (the connection is closed at once and never listed).
    using NewConnectionFunction = std::function<bool(std::shared_ptr<CProcessConnector>)>;

    static constexpr int kBacklog = 128;
    static constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

    // Listens on (address, port) and starts accepting. Throws
    // boost::system::system_error naming the failed step ("open", "bind" or
    // "listen"). An empty event function is a programming error: it is
    // logged at level 400 and ends the process.
    static std::shared_ptr<CAcceptServerTemplate> Create(
        std::uint16_t port, CProcessConnector::EventFunction eventFunction,
        const Ipv4Address& address = Connector::kLoopbackAddress,
        NewConnectionFunction newConnectionFunction = nullptr,
        std::chrono::milliseconds acceptRetryDelay = kAcceptRetryDelay);

    ~CAcceptServerTemplate();
    CAcceptServerTemplate(const CAcceptServerTemplate&) = delete;
    CAcceptServerTemplate& operator=(const CAcceptServerTemplate&) = delete;

    // The port the server listens on (useful after binding port 0).
    std::uint16_t GetPort() const { return m_port; }
    // Removes the first entry of that connector, if any.
    void RemoveConnector(const std::shared_ptr<CProcessConnector>& connector);
    ProcessConnectorSnapshot GetConnectors() const;
    // Closes the listening socket and clears the new-connection function.
    // Accepted connectors stay listed.
    void Stop();

private:
    struct Listener;

    CAcceptServerTemplate(CProcessConnector::EventFunction eventFunction,
                          NewConnectionFunction newConnectionFunction,
                          std::chrono::milliseconds acceptRetryDelay);

    void Listen(const Ipv4Address& address, std::uint16_t port);
    void StartAccept();
    void HandleAccept(const boost::system::error_code& error);
    void RetryAcceptLater();
    void StopInternal();

    const std::unique_ptr<Listener> m_listener;
    std::shared_ptr<Connector> m_pendingConnector;  // I/O worker only
    mutable std::mutex m_mutex;                     // guards the list
    ProcessConnectorSnapshot m_connectors = std::make_shared<const ProcessConnectorList>();
    const CProcessConnector::EventFunction m_eventFunction;
    std::mutex m_newConnectionMutex;  // held while the function runs
    NewConnectionFunction m_newConnectionFunction;
    const std::chrono::milliseconds m_acceptRetryDelay;
    std::uint16_t m_port = 0;
};

extern template class CAcceptServerTemplate<CIOService>;

using CAcceptServer = CAcceptServerTemplate<CIOService>;

}  // namespace klhelper
