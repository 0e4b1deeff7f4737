#pragma once

#include <cstdint>
#include <memory>

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klnetwork
{

// What the machine settings ask of the network side's objects: the IPC
// network, the keep-alive client, the master connection's signature key, the
// session-information manager with its LAN accept server and statistics, and
// the online-notification dispatcher. The network start-up installs an
// implementation; without one the machine settings send and start nothing.
// Those layers replace this seam with their own classes when they arrive.
//
// Calls come on the thread that changed a setting.
class INetworkSideServices
{
public:
    virtual ~INetworkSideServices() = default;

    // IPC network: the command to every connection whose process type is in
    // the mask and whose OS session matches (-1 any).
    virtual void SendToProcesses(const klhelper::BCommand& command, std::uint32_t processMask,
                                 int osSession) = 0;
    virtual void UpdateOnlineState() = 0;

    // Master connection and keep-alive client.
    virtual void LoadMasterSignatureKey() = 0;
    virtual bool HasKeepAliveClient() = 0;
    virtual void ForceNewMasterLogin() = 0;
    virtual void StartKeepAliveSession() = 0;
    virtual void StopKeepAliveSession() = 0;

    // Session-information manager (created on first use by the implementation).
    virtual void SetMachineStatisticsValue(std::uint32_t parameter, std::uint64_t value) = 0;
    virtual void CreateLanAcceptServer() = 0;
    virtual void StopLanAcceptServer() = 0;

    // Lets the online-notification dispatcher connect its handler of "Is_Logged_In".
    virtual void ConnectOnlineNotification(klhelper::ISettings& settings) = 0;
};

}  // namespace klnetwork
