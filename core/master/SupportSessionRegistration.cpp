#include "core/master/SupportSessionRegistration.h"

#include "core/io/CProcessConnector.h"

namespace klhelper
{

SupportSessionRegistration::SupportSessionRegistration() = default;

SupportSessionRegistration::SupportSessionRegistration(
    const SupportSessionIdentifier& identifier, const std::shared_ptr<CProcessConnector>& connector,
    std::int32_t connectorID)
    : m_identifier(identifier), m_connectorID(connectorID), m_connector(connector)
{
}

std::shared_ptr<CProcessConnector> SupportSessionRegistration::ConnectorForRequest(
    std::int32_t clientID) const
{
    if (m_connectorID == 0 || m_connectorID != clientID)
    {
        return nullptr;
    }
    return m_connector.lock();
}

}  // namespace klhelper
