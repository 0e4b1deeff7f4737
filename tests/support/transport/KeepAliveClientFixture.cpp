#include "tests/support/transport/KeepAliveClientFixture.h"

#include "core/wire/CCommand.h"
#include "transport/base/TransportSettings.h"
#include "transport/router/CRouterCommandHandlerSend.h"
#include "transport/router/RCmdAckMap.h"
#include "transport/sessions/keepalive/CProcessCommandHandlerKeepAlive.h"

namespace kltest
{

bool ClientRelay::IsForMe(std::uint32_t targetID, std::uint32_t /*senderID*/)
{
    return targetID == klasiolib::GetTransportClientID();
}

std::unique_ptr<klasiolib::CRouterCommandHandlerRelay> ClientRelayFactory::CreateRelay(
    klasiolib::IProcessCommandHandler& handler)
{
    return std::make_unique<ClientRelay>(handler);
}

KeepAliveSessionChannel::KeepAliveSessionChannel(
    std::shared_ptr<klasiolib::KeepAliveSession> session)
    : m_Session(std::move(session))
{
}

void KeepAliveSessionChannel::SendCmd(const klhelper::CCommand& command, bool persistent)
{
    m_Session->SendCmd(command, persistent);
}

void KeepAliveSessionChannel::SendCmds(const std::vector<klhelper::CCommand>& commands,
                                       bool persistent)
{
    m_Session->SendCmds(commands, persistent);
}

void KeepAliveSessionChannel::SendCmd(klhelper::CCommand&& command, bool persistent)
{
    m_Session->SendCmd(std::move(command), persistent);
}

void KeepAliveSessionChannel::SendCmds(std::vector<klhelper::CCommand>&& commands, bool persistent)
{
    m_Session->SendCmds(std::move(commands), persistent);
}

LoopbackKeepAliveClient::LoopbackKeepAliveClient(std::uint16_t port)
    : KeepAliveSessionOutgoing(L"127.0.0.1", port)
{
}

void LoopbackKeepAliveClient::Note(const char* name)
{
    std::lock_guard<std::mutex> lock(m_NotificationMutex);
    m_Notifications.push_back({name, GetState()});
}

std::vector<LoopbackKeepAliveClient::Notification> LoopbackKeepAliveClient::GetNotifications() const
{
    std::lock_guard<std::mutex> lock(m_NotificationMutex);
    return m_Notifications;
}

std::size_t LoopbackKeepAliveClient::CountNotifications(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_NotificationMutex);
    std::size_t count = 0;
    for (const Notification& notification : m_Notifications)
    {
        count += notification.name == name ? 1 : 0;
    }
    return count;
}

std::shared_ptr<klasiolib::RemoteSession> LoopbackKeepAliveClient::CreateKeepAliveRemoteSession(
    const std::string& host, std::uint16_t port, Handlers handlers)
{
    return klasiolib::CProcessCommandHandlerKeepAlive::ConnectKeepAliveSession(
        host, port,
        [handlers](klasiolib::RemoteSession& session)
        {
            return std::make_unique<klasiolib::CProcessCommandHandlerKeepAlive>(
                session, handlers.connectSuccess, handlers.connectEnded, handlers.connectFailure,
                handlers.reconnect, handlers.channelInitialized);
        });
}

ClientNetworkFixture::ClientNetworkFixture(std::shared_ptr<klasiolib::KeepAliveSession> session)
{
    klasiolib::CRouterCommandHandlerRelayFactory::Install(std::make_shared<ClientRelayFactory>());
    klasiolib::CRouterCommandHandlerSendFactory::Install();
    if (session)
    {
        klasiolib::CKeepAliveChannel::Install(
            std::make_shared<KeepAliveSessionChannel>(std::move(session)));
    }
}

ClientNetworkFixture::~ClientNetworkFixture()
{
    klasiolib::CKeepAliveChannel::Install(nullptr);
    klasiolib::CRouterCommandHandlerSendFactory::Install(nullptr);
    klasiolib::CRouterCommandHandlerRelayFactory::Install(nullptr);
    klhelper::RCmdAckMap::CancelAll();
}

}  // namespace kltest
