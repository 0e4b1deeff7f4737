#pragma once

#include <memory>

#include "network/securenetwork/neighbours/NetworkSideNeighbours.h"

namespace klnetwork
{

class CInterProcessNetwork;

// What the secure channel sends to the local processes, through the IPC
// server: the relay's answers and data to the interface that registered
// them, texts to the interface of an OS session; and the texts kept for a
// partner's meeting login (the process's PartnerTextStore).
//
// Threads: any (the channel sends from the I/O worker). The server is held
// by weak reference: the channel's context outlives it, and nothing is sent
// once it is gone.
class LocalIpcNetwork : public ILocalIpcNetwork
{
public:
    explicit LocalIpcNetwork(std::weak_ptr<CInterProcessNetwork> server);

    void SendToProcesses(const klhelper::BCommand& command, std::uint32_t processMask,
                         int userID) override;
    void SendToOSSession(const klhelper::BCommand& command, int osSession) override;
    std::wstring TakePendingText(std::uint32_t machineID, int sessionNumber) override;

private:
    const std::weak_ptr<CInterProcessNetwork> m_server;
};

}  // namespace klnetwork
