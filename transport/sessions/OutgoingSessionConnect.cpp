#include "transport/sessions/OutgoingSessionConnect.h"

#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{

OutgoingSessionConnect OutgoingSessionConnect::Start(
    IConnection::PortIndex portIndex, SessionType type, const RemoteSessionFactories& factories,
    const std::string& host, std::uint16_t port, const std::optional<klhelper::ProxyOptions>& proxy,
    std::uint32_t timeoutSeconds, Completion completion)
{
    OutgoingSessionConnect started;
    const std::shared_ptr<IConnection> connection =
        IConnection::CreateConnection(portIndex, static_cast<int>(type), factories);
    started.session = connection ? connection->GetRemoteSession() : nullptr;
    if (!started.session)
    {
        return started;
    }
    started.connectionID = connection->GetConnectionID();
    std::weak_ptr<RemoteSession> weak = started.session;
    connection->Connect(
        host, port, proxy,
        [weak, completion](ConnectResult result)
        {
            const auto alive = weak.lock();
            if (!alive)
            {
                completion(result, nullptr);
                return;
            }
            alive->GetStrand().Post([alive, result, completion] { completion(result, alive); });
        },
        timeoutSeconds);
    return started;
}

}  // namespace klasiolib
