#pragma once

#include <memory>

#include "tests/support/transport/KeepAliveClientFixture.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "tests/transport/SessionTestSupport.h"

namespace kltest
{

// This machine (client ID `ownID`) with its keep-alive client to the
// loopback keep-alive server and what the network start-up installs; the
// client is started by the test. Going away stops the client first.
struct KeepAliveTestLink
{
    explicit KeepAliveTestLink(std::uint32_t ownID)
    {
        SetClientID(environment, ownID);
        client = std::make_shared<LoopbackKeepAliveClient>(server.GetPort());
        network = std::make_unique<ClientNetworkFixture>(client);
    }
    ~KeepAliveTestLink()
    {
        client->Stop();
        WaitForTransport(
            [&]
            { return client->GetState() == klasiolib::KeepAliveSessionOutgoing::StateStopped; });
        network.reset();
    }

    bool StateIs(int state, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return WaitForTransport([&] { return client->GetState() == state; }, limit);
    }

    TransportEnvironment environment;
    KeepAliveServerFixture server;
    std::shared_ptr<LoopbackKeepAliveClient> client;
    std::unique_ptr<ClientNetworkFixture> network;
};

}  // namespace kltest
