#include "core/io/CAcceptServer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include "core/errors/CException.h"
#include "core/io/AcceptErrors.h"
#include "core/io/CloseOnExec.h"
#include "core/io/TcpSocketHolder.h"
#include "core/logging/Logging.h"

namespace klhelper
{

namespace
{

std::string ErrorText(const boost::system::error_code& error)
{
    return std::string(error.category().name()) + ":" + std::to_string(error.value());
}

}  // namespace

template <typename IOServiceHolder>
struct CAcceptServerTemplate<IOServiceHolder>::Listener
{
    explicit Listener(boost::asio::io_context& service) : acceptor(service), retryTimer(service) {}

    std::mutex mutex;  // serialises every use of the acceptor and the timer
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer retryTimer;
    bool stopped = false;
};

template <typename IOServiceHolder>
std::shared_ptr<CAcceptServerTemplate<IOServiceHolder>>
CAcceptServerTemplate<IOServiceHolder>::Create(std::uint16_t port,
                                               CProcessConnector::EventFunction eventFunction,
                                               const Ipv4Address& address,
                                               NewConnectionFunction newConnectionFunction,
                                               std::chrono::milliseconds acceptRetryDelay)
{
    if (!eventFunction)
    {
        Log(L"AcceptServer: event function empty", LogLevelCritical);
        std::abort();
    }
    std::shared_ptr<CAcceptServerTemplate> server(new CAcceptServerTemplate(
        std::move(eventFunction), std::move(newConnectionFunction), acceptRetryDelay));
    server->Listen(address, port);
    server->StartAccept();
    return server;
}

template <typename IOServiceHolder>
CAcceptServerTemplate<IOServiceHolder>::CAcceptServerTemplate(
    CProcessConnector::EventFunction eventFunction, NewConnectionFunction newConnectionFunction,
    std::chrono::milliseconds acceptRetryDelay)
    : m_listener(
          []
          {
              boost::asio::io_context* service = IOServiceHolder::Instance();
              if (!service)
              {
                  throw CException("CAcceptServer: the I/O service has been destroyed");
              }
              return std::make_unique<Listener>(*service);
          }()),
      m_eventFunction(std::move(eventFunction)),
      m_newConnectionFunction(std::move(newConnectionFunction)),
      m_acceptRetryDelay(acceptRetryDelay)
{
    m_pendingConnector = Connector::Create(m_eventFunction);
}

template <typename IOServiceHolder>
CAcceptServerTemplate<IOServiceHolder>::~CAcceptServerTemplate()
{
    StopInternal();
}

template <typename IOServiceHolder>
void CAcceptServerTemplate<IOServiceHolder>::Listen(const Ipv4Address& address, std::uint16_t port)
{
    boost::asio::ip::tcp::acceptor& acceptor = m_listener->acceptor;
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4(address), port);
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    MarkCloseOnExec(acceptor.native_handle(), error);
    if (error)
    {
        throw boost::system::system_error(error, "open");
    }
    acceptor.bind(endpoint, error);
    if (error)
    {
        throw boost::system::system_error(error, "bind");
    }
    acceptor.listen(kBacklog, error);
    if (error)
    {
        throw boost::system::system_error(error, "listen");
    }
    m_port = acceptor.local_endpoint(error).port();
}

template <typename IOServiceHolder>
void CAcceptServerTemplate<IOServiceHolder>::StartAccept()
{
    std::lock_guard<std::mutex> lock(m_listener->mutex);
    if (m_listener->stopped)
    {
        return;
    }
    std::weak_ptr<CAcceptServerTemplate> weak = this->shared_from_this();
    m_listener->acceptor.async_accept(m_pendingConnector->m_socket->socket,
                                      [weak](const boost::system::error_code& error)
                                      {
                                          if (error == boost::asio::error::operation_aborted)
                                          {
                                              Log(L"CAcceptServer::HandleAccept: socket closed",
                                                  LogLevelInfo);
                                              return;
                                          }
                                          if (const auto server = weak.lock())
                                          {
                                              server->HandleAccept(error);
                                          }
                                      });
}

template <typename IOServiceHolder>
void CAcceptServerTemplate<IOServiceHolder>::HandleAccept(const boost::system::error_code& error)
{
    if (error)
    {
        if (IsTransientAcceptError(error))
        {
            Log(LogFormat(L"CAcceptServer::HandleAccept failed, e=%1%, accepting again in %2% ms") %
                    ErrorText(error) % m_acceptRetryDelay.count(),
                LogLevelWarning);
            RetryAcceptLater();
            return;
        }
        Log(LogFormat(L"CAcceptServer::HandleAccept failed, e=%1%") % ErrorText(error),
            LogLevelWarning);
        return;
    }
    const std::shared_ptr<Connector> connector = m_pendingConnector;
    m_pendingConnector = Connector::Create(m_eventFunction);
    boost::system::error_code marked;
    MarkCloseOnExec(connector->m_socket->socket.native_handle(), marked);
    if (marked)
    {
        Log(LogFormat(L"CAcceptServer::HandleAccept: connection closed, e=%1%") % ErrorText(marked),
            LogLevelWarning);
        connector->m_socket->socket.close(marked);
        StartAccept();
        return;
    }
    bool admitted = true;
    {
        std::lock_guard<std::mutex> lock(m_newConnectionMutex);
        if (m_newConnectionFunction)
        {
            admitted = m_newConnectionFunction(connector);
        }
    }
    if (!admitted)
    {
        // Closed here and now: a refused peer holds no descriptor of ours.
        boost::system::error_code ignored;
        connector->m_socket->socket.close(ignored);
        StartAccept();
        return;
    }
    connector->SendWithoutDelay();
    connector->StartRead();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto connectors = std::make_shared<ProcessConnectorList>(*m_connectors);
        connectors->push_back(connector);
        m_connectors = std::move(connectors);
    }
    boost::system::error_code endpointError;
    const boost::asio::ip::tcp::endpoint peer =
        connector->m_socket->socket.remote_endpoint(endpointError);
    if (endpointError)
    {
        Log(L"CAcceptServer::HandleAccept: new connection from ", LogLevelInfo);
    }
    else
    {
        Log(LogFormat(L"CAcceptServer::HandleAccept: new connection from %1%:%2%") %
                peer.address().to_string() % peer.port(),
            LogLevelInfo);
    }
    StartAccept();
}

template <typename IOServiceHolder>
void CAcceptServerTemplate<IOServiceHolder>::RetryAcceptLater()
{
    std::lock_guard<std::mutex> lock(m_listener->mutex);
    if (m_listener->stopped)
    {
        return;
    }
    std::weak_ptr<CAcceptServerTemplate> weak = this->shared_from_this();
    m_listener->retryTimer.expires_after(m_acceptRetryDelay);
    m_listener->retryTimer.async_wait(
        [weak](const boost::system::error_code& error)
        {
            const auto server = weak.lock();
            if (!error && server)
            {
                server->StartAccept();
            }
        });
}

template <typename IOServiceHolder>
void CAcceptServerTemplate<IOServiceHolder>::Stop()
{
    StopInternal();
    std::lock_guard<std::mutex> lock(m_newConnectionMutex);
    m_newConnectionFunction = nullptr;
}

template <typename IOServiceHolder>
void CAcceptServerTemplate<IOServiceHolder>::StopInternal()
{
    std::lock_guard<std::mutex> lock(m_listener->mutex);
    m_listener->stopped = true;
    boost::system::error_code ignored;
    m_listener->retryTimer.cancel();
    m_listener->acceptor.close(ignored);
}

template <typename IOServiceHolder>
void CAcceptServerTemplate<IOServiceHolder>::RemoveConnector(
    const std::shared_ptr<CProcessConnector>& connector)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find(m_connectors->begin(), m_connectors->end(), connector);
    if (found != m_connectors->end())
    {
        auto connectors = std::make_shared<ProcessConnectorList>(*m_connectors);
        connectors->erase(connectors->begin() + (found - m_connectors->begin()));
        m_connectors = std::move(connectors);
    }
}

template <typename IOServiceHolder>
ProcessConnectorSnapshot CAcceptServerTemplate<IOServiceHolder>::GetConnectors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectors;
}

template class CAcceptServerTemplate<CIOService>;

}  // namespace klhelper
