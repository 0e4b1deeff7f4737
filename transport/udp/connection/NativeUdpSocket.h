#pragma once

#include <memory>

#include "transport/udp/connection/IUdpSocket.h"

namespace klasiolib
{

// The UDP socket over the process-wide I/O service: IPv4, bound to an
// ephemeral port on every address, with receive and send buffers of
// 131,072 bytes. Its remote endpoint is 0.0.0.0:5938 until the set-up
// machines write the peer's. Threads: as IUdpSocket.
class NativeUdpSocket : public IUdpSocket
{
public:
    static constexpr int kReceiveBufferSize = 131072;
    static constexpr int kSendBufferSize = 131072;
    static constexpr std::uint16_t kDefaultRemotePort = 5938;

    // Throws boost::system::system_error ("open", "bind", "set_option");
    // the half-built socket is closed first.
    static std::unique_ptr<IUdpSocket> Create();

    ~NativeUdpSocket() override;

    bool IsOpen() const override { return m_Socket.is_open(); }
    void Connect(const Endpoint& endpoint) override;
    void Shutdown(std::uint64_t connectionNumber) override;
    void AsyncSend(IUdpCmdBuffer& buffer, IoHandler handler) override;
    void AsyncSendTo(IUdpCmdBuffer& buffer, const Endpoint& endpoint, IoHandler handler) override;
    void AsyncReceive(IUdpCmdBuffer& buffer, IoHandler handler) override;
    void AsyncReceiveFrom(IUdpCmdBuffer& buffer, Endpoint& sender, IoHandler handler) override;
    Endpoint& RemoteEndpoint() override { return m_RemoteEndpoint; }
    const Endpoint& SenderEndpoint() const override { return m_SenderEndpoint; }
    Endpoint LocalEndpoint(boost::system::error_code& error) const override;
    boost::asio::ip::udp::socket& Socket() override { return m_Socket; }

private:
    NativeUdpSocket();

    boost::asio::ip::udp::socket m_Socket;
    Endpoint m_RemoteEndpoint;
    Endpoint m_SenderEndpoint;
};

}  // namespace klasiolib
