#include "core/io/CIntraProcessConnectorServer.h"

#include <algorithm>

#include "core/io/CIntraProcessConnector.h"

namespace klhelper
{

CIntraProcessConnectorServer::CIntraProcessConnectorServer(
    CProcessConnector::EventFunction eventFunction)
    : m_eventFunction(std::move(eventFunction))
{
}

CIntraProcessConnectorServer::~CIntraProcessConnectorServer() = default;

std::shared_ptr<CIntraProcessConnector> CIntraProcessConnectorServer::Connect(
    const std::shared_ptr<CIntraProcessConnector>& interfaceEnd)
{
    std::shared_ptr<CIntraProcessConnector> networkEnd =
        CIntraProcessConnector::Create(m_eventFunction);
    CIntraProcessConnector::Link(interfaceEnd, networkEnd);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectors.push_back(networkEnd);
    return networkEnd;
}

void CIntraProcessConnectorServer::StopAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_connectors.empty())
    {
        m_connectors.back()->Stop();
        m_connectors.pop_back();
    }
}

void CIntraProcessConnectorServer::RemoveConnector(
    const std::shared_ptr<CProcessConnector>& connector)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectors.erase(std::remove(m_connectors.begin(), m_connectors.end(), connector),
                       m_connectors.end());
}

std::vector<std::shared_ptr<CProcessConnector>> CIntraProcessConnectorServer::GetConnectors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectors;
}

}  // namespace klhelper
