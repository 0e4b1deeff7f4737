#pragma once

#include <memory>
#include <vector>

#include <boost/signals2.hpp>

#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"

namespace klgui
{

// The interface's working-proxy listener: it asks the network side (type
// 47 to the network side, answer within 10 seconds) which proxy works, at
// its creation and after every change of "Proxy_Type", "Proxy_IP",
// "ProxyUsername", "ProxyPasswordAES" and "Is_Logged_In". One per process,
// alive while some handle holds it. GetListener from any thread.
class WorkingProxyGUI : public klclientbase::WorkingProxy::Listener
{
public:
    static constexpr int kRequestType = 47;
    static constexpr unsigned kResponseTimeoutSeconds = 10;

    ~WorkingProxyGUI() override;

    // A new handle on the process's listener, made on first use.
    static std::shared_ptr<klclientbase::WorkingProxy> GetListener();

    void SendWorkingProxyRequest(ResponseFunction response) override;
    void RequestWorkingProxy() { RequestUpdate(); }

private:
    std::vector<boost::signals2::scoped_connection> m_settingsConnections;
};

}  // namespace klgui
