/*
 * Keeps the network side's ends in an immutable list that is replaced, not edited, on every
 * change. Connect, StopAll and RemoveConnector swap in a new list under the mutex, so a snapshot
 * from GetConnectors can be walked without a lock and keeps its entries alive.
 */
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
    auto connectors = std::make_shared<ProcessConnectorList>(*m_connectors);
    connectors->push_back(networkEnd);
    m_connectors = std::move(connectors);
    return networkEnd;
}

void CIntraProcessConnectorServer::StopAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old list is kept for the loop while the member already points to an empty one. Ends A,
    // B, C are stopped as C, B, A; a concurrent Connect waits for the mutex, and its end is not
    // stopped here.
    const ProcessConnectorSnapshot stopped = m_connectors;
    m_connectors = std::make_shared<const ProcessConnectorList>();
    for (auto end = stopped->rbegin(); end != stopped->rend(); ++end)
    {
        (*end)->Stop();
    }
}

void CIntraProcessConnectorServer::RemoveConnector(
    const std::shared_ptr<CProcessConnector>& connector)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown connector leaves the current list in place and saves the copy.
    if (std::find(m_connectors->begin(), m_connectors->end(), connector) == m_connectors->end())
    {
        return;
    }
    auto connectors = std::make_shared<ProcessConnectorList>(*m_connectors);
    connectors->erase(std::remove(connectors->begin(), connectors->end(), connector),
                      connectors->end());
    m_connectors = std::move(connectors);
}

ProcessConnectorSnapshot CIntraProcessConnectorServer::GetConnectors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectors;
}

}  // namespace klhelper
