#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport/router/CRouterCommandHandlerRelay.h"
#include "transport/sessions/keepalive/CKeepAliveChannel.h"
#include "transport/sessions/keepalive/KeepAliveSessionOutgoing.h"

namespace kltest
{

// What the network start-up gives a client's transport, in test form: a
// relay that takes router commands for this machine's client ID, the sender
// factory and the keep-alive channel into a keep-alive session. The
// destructor removes them again and cancels every pending router-command
// wait (as the network's shutdown does).
class ClientRelay : public klasiolib::CRouterCommandHandlerRelay
{
public:
    using CRouterCommandHandlerRelay::CRouterCommandHandlerRelay;

protected:
    bool IsForMe(std::uint32_t targetID, std::uint32_t senderID) override;
};

class ClientRelayFactory : public klasiolib::CRouterCommandHandlerRelayFactory
{
public:
    std::unique_ptr<klasiolib::CRouterCommandHandlerRelay> CreateRelay(
        klasiolib::IProcessCommandHandler& handler) override;
};

// The process-wide channel over one keep-alive session, with the same
// persistent flags.
class KeepAliveSessionChannel : public klasiolib::CKeepAliveChannel
{
public:
    explicit KeepAliveSessionChannel(std::shared_ptr<klasiolib::KeepAliveSession> session);

    void SendCmd(const klhelper::CCommand& command, bool persistent) override;
    void SendCmds(const std::vector<klhelper::CCommand>& commands, bool persistent) override;
    void SendCmd(klhelper::CCommand&& command, bool persistent) override;
    void SendCmds(std::vector<klhelper::CCommand>&& commands, bool persistent) override;

private:
    const std::shared_ptr<klasiolib::KeepAliveSession> m_Session;
};

// A keep-alive client to a loopback server: the session of type 1 with the
// keep-alive command handler of the transport (no master login first).
class LoopbackKeepAliveClient : public klasiolib::KeepAliveSessionOutgoing
{
public:
    explicit LoopbackKeepAliveClient(std::uint16_t port);

    // The states in which the notifications came, in order: channel
    // initialised (3), up (4), connection ended, reconnect (1), connect
    // failure and router ping timed out.
    struct Notification
    {
        std::string name;
        int state = 0;
    };
    std::vector<Notification> GetNotifications() const;
    std::size_t CountNotifications(const std::string& name) const;

protected:
    void OnKeepAliveChannelInitialized() override { Note("initialized"); }
    void OnKeepAliveUp() override { Note("up"); }
    void OnConnectionEnded() override { Note("ended"); }
    void OnReconnect() override { Note("reconnect"); }
    void OnRouterPingTimedOut(const std::shared_ptr<klasiolib::RemoteSession>&) override
    {
        Note("ping timed out");
    }
    void HandleConnectFailure() override { Note("connect failed"); }

    std::shared_ptr<klasiolib::RemoteSession> CreateKeepAliveRemoteSession(
        const std::string& host, std::uint16_t port, Handlers handlers) override;

private:
    void Note(const char* name);

    mutable std::mutex m_NotificationMutex;
    std::vector<Notification> m_Notifications;
};

// Installs the relay and sender factories and a channel over `session`
// (none: no channel); removes them when it goes.
class ClientNetworkFixture
{
public:
    explicit ClientNetworkFixture(std::shared_ptr<klasiolib::KeepAliveSession> session);
    ~ClientNetworkFixture();
    ClientNetworkFixture(const ClientNetworkFixture&) = delete;
    ClientNetworkFixture& operator=(const ClientNetworkFixture&) = delete;
};

}  // namespace kltest
