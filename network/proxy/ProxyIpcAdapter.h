#pragma once

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

struct IpcProxyInfo;

// The local IPC server's view of the current online period's proxy
// configuration. Each answers false or does nothing while offline (no
// configuration). Threads: any.
bool GetProxyForIpc(IpcProxyInfo& proxy);
void UpdateProxyFromIpc(const IpcProxyInfo& proxy);
void ProcessProxyCommandFromIpc(const klhelper::BCommand& command);

}  // namespace klnetwork
