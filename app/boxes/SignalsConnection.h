#pragma once

#include <memory>

#include "app/boxes/SharedPointerContainer.h"
#include "core/threads/SignalConnectionDeclarations.h"

// Owns one signal subscription and ends it when the box goes away, so that a
// subscriber ends its subscriptions by dropping its boxes. Not locked: used
// by the threads that hold it; the disconnect itself is thread-safe.
class SignalsConnection
{
public:
    explicit SignalsConnection(const boost::signals2::connection& connection);
    ~SignalsConnection();
    SignalsConnection(const SignalsConnection&) = delete;
    SignalsConnection& operator=(const SignalsConnection&) = delete;

    static std::shared_ptr<SignalsConnection> Create(const boost::signals2::connection& connection)
    {
        return std::make_shared<SignalsConnection>(connection);
    }

    // Disconnects the subscription; a second call does nothing.
    void DisconnectConnection();

    // The box holding the connection; null after DisconnectConnection().
    std::shared_ptr<SharedPointerContainer> GetConnection() const { return m_connection; }

private:
    std::shared_ptr<SharedPointerContainer> m_connection;
};
