#include "transport/connections/ConnectionContainer.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "transport/connections/IConnection.h"

namespace klasiolib
{

ConnectionContainer::ConnectionContainer(std::uint64_t ownerNumber,
                                         klhelper::IOStrand& carrierStrand)
    : m_ownerNumber(ownerNumber), m_timer(carrierStrand)
{
}

ConnectionContainer::~ConnectionContainer() = default;

void ConnectionContainer::AddConnection(const std::shared_ptr<IConnection>& connection,
                                        std::uint32_t readSize)
{
    m_timer.Cancel();
    connection->SetReadSize(readSize);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.push_back(connection);
}

bool ConnectionContainer::RemoveConnection(const std::shared_ptr<IConnection>& connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find(m_connections.begin(), m_connections.end(), connection);
    if (found != m_connections.end())
    {
        m_connections.erase(found);
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"ConnectionContainer[%1%]::RemoveConnection(): "
                                          L"Connection %2% not found") %
                          m_ownerNumber % (connection ? connection->GetConnectionID() : 0),
                      klhelper::LogLevelCritical);
    }
    return m_connections.empty();
}

std::shared_ptr<IConnection> ConnectionContainer::GetFirstConnection() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections.empty() ? nullptr : m_connections.front();
}

std::vector<std::shared_ptr<IConnection>> ConnectionContainer::GetConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

std::size_t ConnectionContainer::GetConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections.size();
}

bool ConnectionContainer::HasConnections() const
{
    return GetConnectionCount() != 0;
}

void ConnectionContainer::SetReadSize(std::uint32_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& connection : m_connections)
    {
        connection->SetReadSize(size);
    }
}

void ConnectionContainer::StopAll()
{
    for (const auto& connection : GetConnections())
    {
        connection->Stop();
    }
}

void ConnectionContainer::StartTimer(std::chrono::microseconds after,
                                     TransportTimer::Handler handler)
{
    m_timer.Start(after, std::move(handler));
}

void ConnectionContainer::CancelTimer()
{
    m_timer.Cancel();
}

void ConnectionContainer::Clear()
{
    m_timer.Cancel();
    std::vector<std::shared_ptr<IConnection>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_connections);
    }
}

std::shared_ptr<IConnection> ConnectionContainerHttp::GetWaitingGetConnection() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& connection : m_connections)
    {
        if (connection->GetConnectionProtocol() != IConnection::Type_Http)
        {
            continue;
        }
        const auto* waiting = dynamic_cast<const IWaitingGetConnection*>(connection.get());
        if (waiting && waiting->IsGetRequestWaitingForData())
        {
            return connection;
        }
    }
    return nullptr;
}

}  // namespace klasiolib
