#pragma once

#include <cstdint>
#include <memory>

#include "transport/udp/connection/IUdpSocket.h"

namespace klhelper
{
class CCommand;
class IOStrand;
}  // namespace klhelper

namespace klasiolib
{

class CUdpConnection;
class IRemoteSender;
class UdpFirewallConsideration;

// What the UDP set-up machines (hole puncher, router connector) use of a UDP
// connection while its path is being built: the socket for punches and flow
// messages to explicit endpoints, the buffers, the session's existing
// carrier for set-up commands, the partner's flag word, and the hand-over of
// the finished connection.
//
// Threads: every operation on the connection's strand (GetStrand), where the
// machines post all their work.
class EmergingUdpConnection : public std::enable_shared_from_this<EmergingUdpConnection>
{
public:
    static constexpr std::uint16_t kFlagActive = 0x0200;
    static constexpr std::uint16_t kFlagWide = 0x0400;
    static constexpr std::uint16_t kFlagTransmissionControl = 0x0800;
    static constexpr std::uint16_t kFlagDetach = 0x8000;
    static constexpr std::uint16_t kFlagDetachValue = 0x0002;
    static constexpr std::uint16_t kFlagKeepActive = 0x0001;
    static constexpr std::uint16_t kMinPacketSize = 448;
    static constexpr std::uint16_t kMaxPacketSize = 1008;

    // Installs a base firewall consideration in the connection.
    EmergingUdpConnection(std::shared_ptr<CUdpConnection> connection,
                          std::shared_ptr<IRemoteSender> sender);
    virtual ~EmergingUdpConnection();
    EmergingUdpConnection(const EmergingUdpConnection&) = delete;
    EmergingUdpConnection& operator=(const EmergingUdpConnection&) = delete;

    klhelper::IOStrand& GetStrand();
    IUdpSocket& GetSocket();
    bool IsSocketOpen();
    IUdpSocket::Endpoint& GetRemoteEndpoint();
    IUdpSocket::Endpoint GetLocalEndpoint(boost::system::error_code& error);
    void SendTo(IUdpCmdBuffer& buffer, const IUdpSocket::Endpoint& endpoint,
                IUdpSocket::IoHandler handler);
    void ReceiveFrom(IUdpCmdBuffer& buffer, IUdpSocket::Endpoint& sender,
                     IUdpSocket::IoHandler handler);
    UdpCmdBufferPtr CreateBuffer(const klhelper::CCommand& command);
    UdpCmdBufferPtr CreateReceiveBuffer();
    // Over the session's Router carrier, without handlers.
    void SendViaSession(const klhelper::CCommand& command);

    std::uint16_t GetLocalID() const;
    void SetPartnerID(std::uint16_t partnerID);
    std::uint32_t GetConnectionNumber() const;
    // Clamps to 448..1008, then raises the connection's size.
    void SetMaxPacketSize(std::uint16_t size);
    void SetHandshakeByte(std::uint8_t value) { m_HandshakeByte = value; }
    std::uint8_t GetHandshakeByte() const { return m_HandshakeByte; }
    void SetRequestValue(std::uint32_t value) { m_RequestValue = value; }
    std::uint32_t GetRequestValue() const { return m_RequestValue; }
    void SetActive(bool active) { m_Active = active; }
    bool IsActive() const { return m_Active; }
    bool IsWide() const { return m_Wide; }
    std::uint32_t GetDetachValue() const { return m_DetachValue; }

    // The partner's 16-bit flag word.
    void ApplyActiveFlag(std::uint16_t flags);
    void ApplyWideFlag(std::uint16_t flags);
    void ApplyTransmissionFlag(std::uint16_t flags);
    void ApplyDetachFlags(std::uint16_t flags);
    std::uint32_t GetReservedValue() const { return 0; }

    // The socket's remote endpoint becomes the connection's address and
    // port; false (logged) for an endpoint that is not IPv4.
    bool ApplyRemoteEndpoint();
    // The set-up's last datagram, received from `sender`, to the connection.
    void DeliverDatagram(const boost::system::error_code& error, std::size_t count,
                         const UdpCmdBufferPtr& buffer, const IUdpSocket::Endpoint& sender);
    void ConsiderFirewall();
    void SetFirewallConsideration(std::shared_ptr<UdpFirewallConsideration> consideration);
    // Posted: stops the connection at once when no carrier took it.
    void StopIfUnattached();
    // The connection, its passive flag not yet fixed.
    const std::shared_ptr<CUdpConnection>& GetConnection() const { return m_Connection; }
    // Fixes the passive flag (not active) and hands the connection over.
    std::shared_ptr<CUdpConnection> TakeConnection();

private:
    std::shared_ptr<CUdpConnection> m_Connection;
    std::shared_ptr<IRemoteSender> m_Sender;
    std::uint8_t m_HandshakeByte = 0;
    bool m_Active = false;
    bool m_Wide = false;
    std::uint32_t m_RequestValue = 0;
    std::uint32_t m_DetachValue = 1;
};

}  // namespace klasiolib
