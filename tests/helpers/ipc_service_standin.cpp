// The accepting end of the local link as a program of its own, for the
// end-to-end runs of an agent: it listens on an ephemeral loopback port,
// prints the port on a line of its own, answers every handshake as the
// service does, and ends when its standard input closes.
#include <iostream>
#include <string>

#include "core/io/CIOService.h"
#include "tests/support/ipc/ScriptedIpcService.h"

int main()
{
    auto service = kltest::ScriptedIpcService::Create({});
    std::cout << service->ListenTcp() << std::endl;
    std::string line;
    while (std::getline(std::cin, line))
    {
    }
    service->CloseConnections();
    service.reset();
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
    return 0;
}
