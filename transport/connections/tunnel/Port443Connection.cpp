#include "transport/connections/tunnel/Port443Connection.h"

#include <boost/asio/ip/tcp.hpp>

#include "core/io/TcpSocketHolder.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "transport/connections/tunnel/TunnelCommon.h"

namespace klasiolib
{

Port443Connection::Port443Connection(std::uint16_t targetPort)
    : CTcpConnection(Port443, PortIndexPort443), m_TargetPort(targetPort)
{
}

Port443Connection::~Port443Connection() = default;

void Port443Connection::StartConnect(const std::optional<klhelper::ProxyOptions>& proxy,
                                     std::uint32_t connectTimeoutSeconds)
{
    const HttpClientParameters parameters = TunnelClientParameters(proxy, connectTimeoutSeconds);
    // The client's callbacks run on this connection's strand; the strand
    // handle keeps the connection alive until the client is released.
    std::shared_ptr<klhelper::IOStrand> strand(shared_from_this(), &m_Strand);
    m_Client = HttpClient::Create(std::move(strand), parameters);
    ConnectInternal();
}

void Port443Connection::ConnectInternal()
{
    auto self = std::static_pointer_cast<Port443Connection>(shared_from_this());
    HttpRequestCallbacks callbacks;
    callbacks.finished =
        [self](std::uint64_t, std::uint64_t, bool, bool& retry, const std::wstring&)
    {
        retry = false;
        self->ConnectFinishedCb();
    };
    m_ConnectRequest = m_Client->CreateRequest();
    m_ConnectRequest->Connect(m_Host, m_TargetPort, callbacks);
}

void Port443Connection::ConnectFinishedCb()
{
    if (!m_ConnectRequest || m_Closing)
    {
        return;
    }
    std::unique_ptr<klhelper::TcpSocketHolder> socket = m_ConnectRequest->ExtractConnectSocket();
    if (socket && socket->socket.is_open())
    {
        GetSocket().socket = std::move(socket->socket);
        ReleaseClient();
        ReadEndpoints();
        ReportConnectResult(ConnectResult::Connected);
        return;
    }
    const std::int32_t code = m_ConnectRequest->GetResponseCode();
    const auto challenge = m_ConnectRequest->GetResponseHeader(kProxyAuthenticateHeader);
    m_ConnectRequest.reset();
    const auto dialog = GetShowProxyDialogCallback();
    if (code == 407)
    {
        klhelper::Log(L"Port443Connection::ConnectInternal: proxy authentication failed",
                      klhelper::LogLevelVerbose);
        if (dialog)
        {
            std::weak_ptr<Port443Connection> weak =
                std::static_pointer_cast<Port443Connection>(shared_from_this());
            dialog(challenge.empty() ? std::wstring() : klhelper::Utf8ToWString(challenge.front()),
                   [weak](bool accepted, const klhelper::ProxyOptions& proxy)
                   {
                       if (const auto self = weak.lock())
                       {
                           self->m_Strand.Post([self, accepted, proxy]
                                               { self->ProxyDialogFinishedCb(accepted, proxy); });
                       }
                   });
            return;
        }
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"Port443Connection::ConnectInternal: failed with HTTP "
                                          L"status code = %1%") %
                          code,
                      klhelper::LogLevelError);
    }
    ReleaseClient();
    ReportConnectResult(ConnectResult::Failed);
}

void Port443Connection::ProxyDialogFinishedCb(bool accepted, const klhelper::ProxyOptions& proxy)
{
    if (m_Closing || !m_Client)
    {
        return;
    }
    if (!accepted)
    {
        ReleaseClient();
        ReportConnectResult(ConnectResult::Failed);
        return;
    }
    m_Client->SetProxy(proxy);
    ConnectInternal();
}

void Port443Connection::ReleaseClient()
{
    if (m_ConnectRequest)
    {
        m_ConnectRequest->Cancel();
        m_ConnectRequest.reset();
    }
    if (m_Client)
    {
        m_Client->CancelAllRequests();
        m_Client.reset();
    }
}

void Port443Connection::OnClosed()
{
    ReleaseClient();
    CTcpConnection::OnClosed();
}

}  // namespace klasiolib
