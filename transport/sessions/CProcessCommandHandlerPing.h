#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/io/IOStrand.h"
#include "core/net/ProxyOptions.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"

namespace klasiolib
{

// Whether a server can be reached on a port: a short-lived session of type 5
// connects (through the proxy, if any) and, when asked, sends CMD_PING with
// this machine's client ID and waits for CMD_PINGOK. The outcome is one
// bool, reported once:
//   connect failed                                  false
//   connected, no ping wanted                       true
//   CMD_PINGOK with 0 or another than the expected  false (0 expected: any
//                                                   value but 0 counts)
//   the session ends without CMD_PINGOK             false
// A CMD_PINGOK whose payload is not 4 bytes counts as 0.
//
// Threads: the handler on the session's strand; the pinger posts its steps
// onto a strand of its own. The result callback runs there.
class CProcessCommandHandlerPing : public IProcessCommandHandler
{
public:
    using PingCallback = std::function<void(const std::shared_ptr<RemoteSession>&, std::uint32_t)>;
    using ConnectCompletion =
        std::function<void(const std::shared_ptr<RemoteSession>&, ConnectResult)>;
    using ResultCallback = std::function<void(bool)>;

    // Turns the connect and answer events into the one result.
    class SimplePinger : public std::enable_shared_from_this<SimplePinger>
    {
    public:
        SimplePinger(ResultCallback result, std::uint32_t expectedValue);

        // Both post onto the pinger's strand.
        void HandleConnect(bool sendPing, const std::shared_ptr<RemoteSession>& session,
                           ConnectResult result);
        void HandlePingAnswer(const std::shared_ptr<RemoteSession>& session, std::uint32_t value);

    private:
        void Report(bool result);

        klhelper::IOStrand m_Strand;
        ResultCallback m_ResultCallback;
        const std::uint32_t m_ExpectedValue;
    };

    CProcessCommandHandlerPing(RemoteSession& session, PingCallback pingCallback);
    ~CProcessCommandHandlerPing() override;

    void ReceivedCmdPingOk(klhelper::CCommand& command, CarrierType carrierType,
                           const AckPtr& ack) override;

    // To a port; its port index (IConnection::GetPortIndex) chooses the
    // connection kind and the connect time-out. Without a session the result
    // (false) is posted.
    static std::shared_ptr<RemoteSession> Ping(const std::string& host, std::uint16_t port,
                                               const std::optional<klhelper::ProxyOptions>& proxy,
                                               std::uint32_t expectedValue, bool sendPing,
                                               ResultCallback result);
    // The same with the port index given apart from the port.
    static std::shared_ptr<RemoteSession> Ping(const std::string& host,
                                               IConnection::PortIndex portIndex, std::uint16_t port,
                                               const std::optional<klhelper::ProxyOptions>& proxy,
                                               std::uint32_t expectedValue, bool sendPing,
                                               ResultCallback result);
    // To the default port of the index.
    static std::shared_ptr<RemoteSession> CreatePinger(
        const std::string& host, IConnection::PortIndex portIndex,
        const std::optional<klhelper::ProxyOptions>& proxy, ConnectCompletion completion,
        PingCallback pingCallback);
    static std::shared_ptr<RemoteSession> CreatePinger(
        const std::string& host, IConnection::PortIndex portIndex, std::uint16_t port,
        const std::optional<klhelper::ProxyOptions>& proxy, ConnectCompletion completion,
        PingCallback pingCallback);

    // 6 s for port index 2 (80), 5 s for 4 (443), 3 s for every other.
    static std::uint32_t ConnectTimeoutSeconds(int portIndex);
    // The value of a CMD_PINGOK: its u32 when the payload has 4 bytes, else 0.
    static std::uint32_t ReadPingAnswer(const klhelper::CCommand& command);
    static klhelper::CCommand MakePingCommand(std::uint32_t clientID);
    static klhelper::CCommand MakePingOkCommand(std::uint32_t value);

private:
    PingCallback m_PingCallback;
    bool m_Answered = false;
};

}  // namespace klasiolib
