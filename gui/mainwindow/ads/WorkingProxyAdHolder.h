#pragma once

#include <memory>

#include "gui/mainwindow/ads/CAdProxyHolder.h"

namespace klclientbase
{
class WorkingProxy;
}

namespace klgui
{

// The in-app list download's proxy: the proxy that works, as the network
// side reports it. Each report sets the use-proxy flag to whether there is
// a proxy and marks the proxy as changed. Any thread.
class WorkingProxyAdHolder : public CAdProxyHolder,
                             public std::enable_shared_from_this<WorkingProxyAdHolder>
{
public:
    explicit WorkingProxyAdHolder(std::shared_ptr<klclientbase::WorkingProxy> workingProxy);
    // Subscribes to the reports and asks for one.
    void Start();

    bool HasProxy() override;
    void GetProxy(std::wstring& host, std::uint16_t& port, std::wstring& user,
                  std::wstring& password) override;
    void Shutdown() override;

private:
    std::mutex m_proxyMutex;  // m_workingProxy
    std::shared_ptr<klclientbase::WorkingProxy> m_workingProxy;
};

}  // namespace klgui
