// The accepting end of the carrier benchmark in a process of its own, with
// its own I/O worker, as the partner's program would be: an accept server on
// 127.0.0.1 ("tcp" or "http" as the only argument) whose port goes to
// standard output as one line; then a line ("+") for every `kBatch` routed
// data commands its sessions received. It ends when standard input closes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "bench/CountingSession.h"
#include "settings/classes/AsioSettings.h"
#include "transport/base/TransportSettings.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/IConnection.h"
#include "transport/statistics/CAsioStatistics.h"

namespace
{
// The benchmark's commands per iteration.
constexpr long long kBatch = 64;
}  // namespace

int main(int argc, char** argv)
{
    const bool http = argc > 1 && strcmp(argv[1], "http") == 0;
    char home[] = "/tmp/kl_bench_peer_XXXXXX";
    if (mkdtemp(home) == nullptr)
    {
        return 1;
    }
    setenv("KL_HOME", home, 1);
    klasiolib::SetTransportSettings(std::make_shared<klasiolib::AsioSettings>());
    klasiolib::CAsioStatistics::Install(std::make_shared<klasiolib::CAsioStatistics>());
    std::atomic<long long> received{0};
    auto server = klasiolib::CAcceptServer::CreateAcceptServer(
        "127.0.0.1", 0,
        http ? klasiolib::IConnection::PortIndexHttp : klasiolib::IConnection::PortIndexTcp,
        klbench::CountingFactories(
            [&received]
            {
                if (++received % kBatch == 0)
                {
                    const char mark[] = "+\n";
                    if (write(STDOUT_FILENO, mark, 2) != 2)
                    {
                        _exit(1);
                    }
                }
            }));
    if (!server)
    {
        return 1;
    }
    printf("%u\n", static_cast<unsigned>(server->GetPort()));
    fflush(stdout);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0)
    {
    }
    klasiolib::CAcceptServer::StopAllAcceptServers();
    klasiolib::CAcceptServer::ReleaseAllAcceptServers();
    return 0;
}
