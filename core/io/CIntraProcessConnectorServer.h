#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/io/CProcessConnector.h"
#include "core/io/ProcessConnectorList.h"

namespace klhelper
{

class CIntraProcessConnector;

// The network side's registry of in-process links: Connect creates the
// network side's end for an interface's connector and links the two.
// Every operation may be called from any thread; the list is guarded by the
// server's mutex. StopAll calls Stop on each end while holding it, which
// only posts notifications.
class CIntraProcessConnectorServer
{
public:
    explicit CIntraProcessConnectorServer(CProcessConnector::EventFunction eventFunction);
    ~CIntraProcessConnectorServer();
    CIntraProcessConnectorServer(const CIntraProcessConnectorServer&) = delete;
    CIntraProcessConnectorServer& operator=(const CIntraProcessConnectorServer&) = delete;

    // Creates the network side's end with the server's event function, links
    // it with `interfaceEnd` and lists it; returns the new end.
    std::shared_ptr<CIntraProcessConnector> Connect(
        const std::shared_ptr<CIntraProcessConnector>& interfaceEnd);
    // Stops and removes the ends, last first, until none is left.
    void StopAll();
    // Removes every entry of that connector.
    void RemoveConnector(const std::shared_ptr<CProcessConnector>& connector);
    ProcessConnectorSnapshot GetConnectors() const;

private:
    mutable std::mutex m_mutex;
    ProcessConnectorSnapshot m_connectors = std::make_shared<const ProcessConnectorList>();
    const CProcessConnector::EventFunction m_eventFunction;
};

}  // namespace klhelper
