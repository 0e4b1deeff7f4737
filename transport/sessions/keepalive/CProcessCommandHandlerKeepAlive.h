#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "transport/base/TransportTimer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"

namespace klhelper
{
class BCommand;
}

namespace klasiolib
{

// The command handler of the session that links this machine to its
// keep-alive server. When the connect completes it identifies the machine
// (CMD_IDENTIFY) and asks for keep-alive service (CMD_REQUESTKEEPALIVE2),
// then waits 15 s for the server's CMD_IDENTIFY, after which the carriers
// end. Once the link is up it runs the router ping: a ping the routers pass
// along and answer, given 6 s, sent again 30 min after each answer. It
// unwraps CMD_ROUTE_CMD_TO_CLIENT and reports clients it cannot reach.
//
// Its owner hears each stage through five callbacks (each runs at most once;
// a path that calls one clears the others it rules out).
//
// Threads: the session's strand: received commands, the connect completion
// (whoever connects wraps it onto the strand) and both timers.
class CProcessCommandHandlerKeepAlive : public IProcessCommandHandler
{
public:
    using SessionCallback = std::function<void(const std::shared_ptr<RemoteSession>&)>;
    using HandlerMaker =
        std::function<std::unique_ptr<CProcessCommandHandlerKeepAlive>(RemoteSession&)>;

    static constexpr std::chrono::seconds kKeepAliveInitializeTimeout{15};
    static constexpr std::chrono::seconds kRouterPingTimeout{6};
    static constexpr std::chrono::minutes kRouterPingInterval{30};
    static constexpr std::uint32_t kConnectTimeoutSeconds = 5;
    static constexpr std::size_t kMaxRouterHops = 3;

    CProcessCommandHandlerKeepAlive(RemoteSession& session, SessionCallback connectSuccess,
                                    SessionCallback connectEnded, SessionCallback connectFailure,
                                    SessionCallback reconnect, SessionCallback channelInitialized);
    ~CProcessCommandHandlerKeepAlive() override;

    // The keep-alive connection and its session (type 1) to host and port
    // with a handler from `makeHandler`, connecting with a 5-second time-out
    // and HandleKeepAliveConnect on the session's strand. None (logged) when
    // no session could be made. Any thread.
    static std::shared_ptr<RemoteSession> ConnectKeepAliveSession(const std::string& host,
                                                                  std::uint16_t port,
                                                                  HandlerMaker makeHandler);

    void HandleKeepAliveConnect(ConnectResult result,
                                const std::shared_ptr<RemoteSession>& session);

    void RemoteSessionEnded(const std::shared_ptr<Carrier>& lastCarrier, bool gracefully) override;
    void StopTimers() override;
    void ReceiveCmdIdentify(klhelper::CCommand& command, CarrierType carrierType,
                            const AckPtr& ack) override;
    void ReceivedCmdBuddy(klhelper::CCommand& command, CarrierType carrierType,
                          const AckPtr& ack) override;
    void RCmdPingRouterResponse(RouterBCommand& command) override;
    void CmdTimeout(klhelper::CCommand& command, CarrierType carrierType,
                    const AckPtr& ack) override;
    void CmdRouteCmdToClient(klhelper::CCommand& command, CarrierType carrierType,
                             const AckPtr& ack) override;

    virtual void RouteCmdToClientReceived(klhelper::CCommand& /*command*/,
                                          std::uint32_t /*clientID*/)
    {
    }
    virtual void CmdRouteCmdToClientRelayCmd(klhelper::CCommand& command, std::uint32_t clientID);
    virtual void CmdRouteCmdToClientNoRoute(klhelper::CCommand& command, std::uint32_t clientID);
    // The pong as a command record (from the buddy channel).
    virtual void CmdPingRouter(const klhelper::BCommand& command);
    virtual void HandleRouterPingTimedOut(const std::shared_ptr<RemoteSession>& session);

    void StartRouterPing();
    void ScheduleRouterPing();

private:
    enum RouterPingAction
    {
        RouterPingActionPing = 1,
        RouterPingActionTimedOut = 2
    };

    void ArmRouterPingTimer(std::chrono::microseconds after, int action);
    void HandleRouterPingTimer(const boost::system::error_code& error, int action);
    void HandleInitializeTimer(const boost::system::error_code& error);
    std::shared_ptr<RemoteSession> Session() const;
    static void Call(SessionCallback& callback, const std::shared_ptr<RemoteSession>& session);

    TransportTimer m_RouterPingTimer;
    std::uint64_t m_RouterPingStartTime = 0;
    SessionCallback m_ConnectEndedHandler;
    SessionCallback m_ConnectSuccessHandler;
    SessionCallback m_ConnectFailureHandler;
    SessionCallback m_ReconnectHandler;
    SessionCallback m_ChannelInitializedHandler;
    TransportTimer m_InitializeTimer;
};

}  // namespace klasiolib
