#pragma once

#include <cstdint>
#include <memory>

#include "core/identity/SessionIdentifier.h"

namespace klhelper
{

class CProcessConnector;

// A support-session code together with the connector of the interface
// process that registered it. The entry does not keep the connector alive;
// copies share the weak reference. An empty entry (connectorID 0) never
// matches a request. Plain value; the owner's list guards it with its lock.
class SupportSessionRegistration
{
public:
    SupportSessionRegistration();
    SupportSessionRegistration(const SupportSessionIdentifier& identifier,
                               const std::shared_ptr<CProcessConnector>& connector,
                               std::int32_t connectorID);

    const SupportSessionIdentifier& GetIdentifier() const { return m_identifier; }
    std::int32_t GetConnectorID() const { return m_connectorID; }
    const std::weak_ptr<CProcessConnector>& GetConnector() const { return m_connector; }

    // The registering connector when a request of `clientID` may be
    // forwarded to it: the entry is not empty, its connector ID equals the
    // request's client ID and the connector still exists; null otherwise.
    std::shared_ptr<CProcessConnector> ConnectorForRequest(std::int32_t clientID) const;

private:
    SupportSessionIdentifier m_identifier;
    std::int32_t m_connectorID = 0;
    std::weak_ptr<CProcessConnector> m_connector;
};

}  // namespace klhelper
