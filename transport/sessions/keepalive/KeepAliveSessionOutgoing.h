#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "transport/base/TransportTimer.h"
#include "transport/sessions/keepalive/KeepAliveSession.h"

namespace klasiolib
{

class RemoteSession;

// The client side of the keep-alive link: connects to the keep-alive server,
// follows the connection through identification and reconnects 3 seconds
// (24 on request) after it ends or fails, keeping the persistent commands of
// its queue. States:
//   0 created, 1 connecting, 2 transport connected, 3 channel initialised,
//   4 up (the queue flows), 5 waiting to reconnect, 6 stopped.
// Stop in any state ends the remote session; its ended or failure callback
// then finds state 6 and nothing reconnects.
//
// Threads: the strand of KeepAliveSession; the five handlers given to the
// remote session's command handler post onto it and check the remote
// session's object number (a callback of an earlier session is logged and
// ignored).
class KeepAliveSessionOutgoing : public KeepAliveSession
{
public:
    using SessionCallback = std::function<void(const std::shared_ptr<RemoteSession>&)>;

    // What the command handler reports, in its constructor's order.
    struct Handlers
    {
        SessionCallback connectSuccess;
        SessionCallback connectEnded;
        SessionCallback connectFailure;
        SessionCallback reconnect;
        SessionCallback channelInitialized;
    };

    enum State : int
    {
        StateCreated = 0,
        StateConnecting = 1,
        StateConnected = 2,
        StateInitialized = 3,
        StateUp = 4,
        StateWaitingToReconnect = 5,
        StateStopped = 6
    };

    static constexpr std::chrono::seconds kKeepAliveReconnectDelay{3};
    static constexpr std::chrono::seconds kKeepAliveLongReconnectDelay{24};

    KeepAliveSessionOutgoing(std::wstring host, int port);
    ~KeepAliveSessionOutgoing() override;

    // Any thread.
    int GetState() const { return m_State.load(); }
    std::uint32_t GetServerClientID() const { return m_ServerClientID.load(); }

    // Strand only: the keep-alive client calls it after its master login.
    void ScheduleReconnect(bool longDelay);

protected:
    void KeepAliveChannelInitialized(const std::shared_ptr<RemoteSession>& session) override;
    void SendCompleteQueue() override;
    bool IsConnected() const override;
    void StartInternal() override;
    void StopInternal() override;

    virtual void Connect();
    void ConnectKeepAliveServer();
    virtual void OnKeepAliveChannelInitialized() {}
    virtual void OnKeepAliveUp() {}
    virtual void OnConnectionEnded() {}
    virtual void OnReconnect() {}
    // State 5 was entered: the next attempt follows when the timer expires.
    virtual void OnWaitingToReconnect() {}
    virtual void OnRouterPingTimedOut(const std::shared_ptr<RemoteSession>& /*session*/) {}
    virtual void HandleConnectFailure() {}
    // The keep-alive remote session to host and port whose command handler
    // reports through the handlers; none when it cannot be made.
    virtual std::shared_ptr<RemoteSession> CreateKeepAliveRemoteSession(const std::string& host,
                                                                        std::uint16_t port,
                                                                        Handlers handlers) = 0;

    // Strand only.
    void SetServer(std::wstring host, int port);
    // Strand only: a subclass that finishes its own stop marks the session
    // idle again (state 0).
    void SetState(State state) { m_State = state; }

private:
    // Checks the session against the current one; logs a mismatch.
    bool IsCurrent(const wchar_t* handler, const std::shared_ptr<RemoteSession>& session) const;
    void ConnectSuccessHandler(const std::shared_ptr<RemoteSession>& session);
    void ConnectEndedHandler(const std::shared_ptr<RemoteSession>& session);
    void ConnectFailureHandler(const std::shared_ptr<RemoteSession>& session);
    // A failed connect: the subclass hears it, a reconnect follows.
    void ConnectFailed();
    void ReconnectHandler(const std::shared_ptr<RemoteSession>& session);
    void HandleReconnectTimer(const boost::system::error_code& error);
    void LogState(const wchar_t* handler) const;
    SessionCallback OnStrandHandler(
        void (KeepAliveSessionOutgoing::*member)(const std::shared_ptr<RemoteSession>&));

    std::atomic<int> m_State{StateCreated};
    TransportTimer m_ReconnectTimer;
    std::wstring m_Host;
    int m_Port;
    std::atomic<std::uint32_t> m_ServerClientID{0};
};

}  // namespace klasiolib
