#pragma once

#include <memory>

#include "settings/network/NetworkSideServices.h"

namespace klnetwork
{

class CInterProcessNetwork;
class IpcServerNeighbours;

// What the machine settings ask of the network side, served by the IPC
// server (sends to the processes, the online decision), the machine-wide
// statistics table, the server's neighbours (keep-alive client) and the
// session registry (the LAN accept server). The master signature key and
// the online notifications belong to layers that are not here yet: those
// requests are logged at warning level and do nothing.
//
// Threads: any (the settings call on the thread that changed a setting).
// The IPC server is held by weak reference: the settings outlive it.
class IpcNetworkSideServices : public INetworkSideServices
{
public:
    IpcNetworkSideServices(std::weak_ptr<CInterProcessNetwork> server,
                           std::shared_ptr<IpcServerNeighbours> neighbours);

    void SendToProcesses(const klhelper::BCommand& command, std::uint32_t processMask,
                         int osSession) override;
    void UpdateOnlineState() override;
    void LoadMasterSignatureKey() override;
    bool HasKeepAliveClient() override;
    void ForceNewMasterLogin() override;
    void StartKeepAliveSession() override;
    void StopKeepAliveSession() override;
    void SetMachineStatisticsValue(std::uint32_t parameter, std::uint64_t value) override;
    void CreateLanAcceptServer() override;
    void StopLanAcceptServer() override;
    void ConnectOnlineNotification(klhelper::ISettings& settings) override;

private:
    const std::weak_ptr<CInterProcessNetwork> m_server;
    const std::shared_ptr<IpcServerNeighbours> m_neighbours;
};

}  // namespace klnetwork
