#pragma once

#include <cstdint>
#include <optional>

#include "transport/connections/CTcpConnection.h"
#include "transport/http/HttpClient.h"

namespace klasiolib
{

// The outgoing connection to port 443 of a host, directly or through an
// HTTP proxy's CONNECT tunnel: the HTTP client opens the TCP connection (and
// answers the proxy's authentication), sends nothing and hands the connected
// socket over; from then on this is an ordinary TCP connection whose stream
// runs over the raw socket. A 407 from the proxy asks the proxy dialog for
// new settings and tries again with them.
//
// Threads: as CTcpConnection; the HTTP client runs its request on the
// connection's strand, and the proxy dialog's answer is posted onto it.
class Port443Connection : public CTcpConnection
{
public:
    static constexpr std::uint16_t kTunnelPort = 443;

    // `targetPort` is the port the tunnel leads to (443 in the program).
    explicit Port443Connection(std::uint16_t targetPort = kTunnelPort);
    ~Port443Connection() override;

protected:
    void StartConnect(const std::optional<klhelper::ProxyOptions>& proxy,
                      std::uint32_t connectTimeoutSeconds) override;
    void OnClosed() override;

private:
    void ConnectInternal();
    void ConnectFinishedCb();
    void ProxyDialogFinishedCb(bool accepted, const klhelper::ProxyOptions& proxy);
    void ReleaseClient();

    const std::uint16_t m_TargetPort;
    std::optional<HttpClient> m_Client;
    std::optional<HttpRequest> m_ConnectRequest;
};

}  // namespace klasiolib
