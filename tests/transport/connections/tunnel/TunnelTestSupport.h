#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "tests/transport/TransportTestEnvironment.h"
#include "transport/connections/tunnel/CHttpConnectionOutgoing.h"

namespace kltest
{

struct TunnelConnect
{
    std::shared_ptr<klasiolib::IConnection> connection;
    // 0 while no result came, else the ConnectResult.
    int result = 0;
    bool Connected() const
    {
        return result == static_cast<int>(klasiolib::ConnectResult::Connected);
    }
};

// An outgoing tunnel connection of a new session to the host text (as
// "127.0.0.1:port"), waited for; a connected one starts reading.
inline TunnelConnect ConnectTunnel(
    const std::string& host, bool fast, SessionRecorder& recorder,
    std::optional<klhelper::ProxyOptions> proxy = std::nullopt,
    klasiolib::IConnection::PortIndex kind = klasiolib::IConnection::PortIndexHttp)
{
    using klasiolib::IConnection;
    TunnelConnect outcome;
    const IConnection::PortIndex portIndex =
        kind == IConnection::PortIndexHttp && fast ? IConnection::PortIndexHttpFast : kind;
    outcome.connection = IConnection::CreateConnection(
        portIndex, static_cast<int>(klasiolib::SessionType::SessionType_MasterConnect),
        recorder.Factories());
    auto result = std::make_shared<std::atomic<int>>(0);
    outcome.connection->Connect(
        host, 80, proxy, [result](klasiolib::ConnectResult r) { *result = static_cast<int>(r); },
        5);
    WaitForTransport([&] { return *result != 0; }, std::chrono::seconds(20));
    outcome.result = *result;
    if (outcome.Connected())
    {
        outcome.connection->GetCarrier()->StartReading();
    }
    return outcome;
}

inline std::string LoopbackHost(std::uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

}  // namespace kltest
