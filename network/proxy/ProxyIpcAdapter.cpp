#include "network/proxy/ProxyIpcAdapter.h"

#include "network/ipc/CInterProcessNetwork.h"
#include "network/proxy/CProxyConfiguration.h"

namespace klnetwork
{

bool GetProxyForIpc(IpcProxyInfo& proxy)
{
    const auto configuration = GetProxyConfiguration();
    if (!configuration)
    {
        return false;
    }
    const klclientbase::ProxyInfo info = configuration->GetProxyInfo();
    proxy.type = info.type;
    proxy.host = info.host;
    proxy.port = info.port;
    proxy.user = info.user.value_or(std::wstring());
    proxy.password = info.password.value_or(std::wstring());
    proxy.rememberCredentials = info.rememberCredentials;
    return true;
}

void UpdateProxyFromIpc(const IpcProxyInfo& proxy)
{
    const auto configuration = GetProxyConfiguration();
    if (!configuration)
    {
        return;
    }
    klclientbase::ProxyInfo info;
    info.type = proxy.type;
    info.host = proxy.host;
    info.port = proxy.port;
    info.user = proxy.user;
    info.password = proxy.password;
    info.rememberCredentials = proxy.rememberCredentials;
    configuration->UpdateProxy(info);
}

void ProcessProxyCommandFromIpc(const klhelper::BCommand& command)
{
    if (const auto configuration = GetProxyConfiguration())
    {
        configuration->ProcessProxyCommand(command);
    }
}

}  // namespace klnetwork
