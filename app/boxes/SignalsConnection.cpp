/*
 * Keeps a heap copy of the connection in a shared box; the destructor and an explicit disconnect
 * share one path.
 */
#include "app/boxes/SignalsConnection.h"

#include <boost/signals2/connection.hpp>

SignalsConnection::SignalsConnection(const boost::signals2::connection& connection)
    : m_connection(SharedPointerContainer::CreateWithSharedPointer(
          std::make_shared<boost::signals2::connection>(connection)))
{
}

SignalsConnection::~SignalsConnection()
{
    DisconnectConnection();
}

void SignalsConnection::DisconnectConnection()
{
    if (m_connection)
    {
        if (const auto connection = m_connection->Get<boost::signals2::connection>())
        {
            connection->disconnect();
        }
    }
    // With the box gone, the destructor's later call finds nothing left to disconnect.
    m_connection.reset();
}
