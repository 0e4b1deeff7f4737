// The network side as a service program of its own, for the end-to-end runs
// of an agent: it starts the real network side (the machine settings, the
// local IPC server with its handshake and routing, the terminal server) as
// the application does in-process, on a free loopback port, prints the IPC
// port it listens on, on a line of its own, and shuts the network side down
// when its standard input closes. Settings, logs and keys go below KL_HOME;
// the master it logs in to is on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "core/io/CIOService.h"
#include "core/system/RootUser.h"
#include "network/NetworkStartup.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"

namespace
{

// A loopback port that is free now, as the kernel hands one out.
std::uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0)
    {
        ::close(fd);
    }
    return bound ? ntohs(address.sin_port) : 0;
}

}  // namespace

int main()
{
    klnetwork::InitializeNetwork(std::make_shared<klnetwork::IKLNetwork>());
    const auto settings = klnetwork::GetNetworkMachineSettings();
    const std::uint16_t port = FreeLoopbackPort();
    if (!settings || port <= 100)
    {
        return 3;
    }
    // The network side adds 100 to the configured port when it does not run
    // as root: configure it so that it lands on the free port.
    const int configured = klhelper::IsRootUser() ? port : port - 100;
    settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, configured, true,
                          klhelper::ChangedByUser);
    // The network side goes online by itself: its master is a loopback
    // address where nothing answers, so that a test run never asks a name
    // server or reaches a host outside the machine.
    settings->SetProperty(klhelper::BaseSettingsKeys::Gatewayname, std::wstring(L"127.0.0.1"), true,
                          klhelper::ChangedByUser);
    if (!klnetwork::StartupQuorlix(L"en", 2, nullptr))
    {
        return 4;
    }
    std::cout << klnetwork::GetIpcServer()->GetIPCPort() << std::endl;
    std::string line;
    while (std::getline(std::cin, line))
    {
    }
    klnetwork::ShutdownNetwork();
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
    return 0;
}
