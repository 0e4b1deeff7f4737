#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace klasiolib
{
class CAcceptServer;
class IProcessCommandHandler;
class RemoteSession;
}  // namespace klasiolib

namespace kltest
{

// The loopback side of a fixture: an accept server of the transport on
// 127.0.0.1 and an ephemeral port whose incoming sessions get their command
// handler from `makeHandler`. `owns` tells the fixture's sessions apart from
// others of the process (by their handler). Going away stops the server and
// ends the fixture's sessions without goodbye.
//
// Threads: the handlers run on their sessions' strands; the rest from any
// thread.
class FixtureServer
{
public:
    // How clients reach the fixture: plain TCP, the HTTP tunnel (the
    // transport's own tunnel server answers on the port), or the port-443
    // way, which is plain TCP once a proxy, if any, has connected it.
    enum class Listening
    {
        Tcp,
        HttpTunnel,
        Port443
    };

    using HandlerMaker = std::function<std::unique_ptr<klasiolib::IProcessCommandHandler>(
        klasiolib::RemoteSession&)>;
    using OwnsHandler = std::function<bool(klasiolib::IProcessCommandHandler&)>;

    // `port` 0: an ephemeral port; `host` a loopback address (another than
    // 127.0.0.1 only in a private network namespace).
    FixtureServer(HandlerMaker makeHandler, OwnsHandler owns, std::uint16_t port = 0,
                  const std::string& host = "127.0.0.1", Listening listening = Listening::Tcp);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    std::uint16_t GetPort() const;
    // The fixture's sessions with a peer that are still registered.
    std::vector<std::shared_ptr<klasiolib::RemoteSession>> Sessions() const;
    std::shared_ptr<klasiolib::RemoteSession> SessionOfClient(std::uint32_t clientID) const;
    // Every session of the fixture ends at once, without goodbye.
    void EndAll();

private:
    std::shared_ptr<klasiolib::CAcceptServer> m_Server;
    OwnsHandler m_Owns;
};

}  // namespace kltest
