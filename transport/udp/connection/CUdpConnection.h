#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "transport/connections/IConnection.h"
#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/connection/UdpSendQueue.h"
#include "transport/udp/flow/IUdpConnectionLink.h"
#include "transport/udp/flow/UdpTransmissionControl.h"

namespace klhelper
{
class CCommand;
}

namespace boost::asio::ip
{
class udp;
template <typename InternetProtocol>
class basic_endpoint;
}  // namespace boost::asio::ip

namespace klasiolib
{

class IUdpSocket;
class UdpCmdBufferFactory;
class UdpFirewallConsideration;
class UdpStatisticsCollector;

// What a UDP connection hands over when its carrier is deactivated: the
// sent datagrams the peer has not acknowledged (the send cache's copy, then
// the queued ones that would need the send cache), in that order, and the
// last packet number received in order.
struct UnacknowledgedBufferCollector
{
    std::shared_ptr<CUDPSendCache> sendCache;
    std::vector<UdpCmdBufferPtr> queued;
    UdpPacketNumber lastInOrder;
};

// The connection of one UDP path (to the partner after hole punching, or to
// a router): the socket, the datagram buffers, the transmission control
// (legacy until the set-up activates loss control), the statistics of the
// path, the firewall hooks and a send queue of two lanes (resent datagrams
// first, the rest paced by the flow control). Every datagram sent carries
// the connection's local ID; a received one without the partner's ID is
// dropped ("wa"), and once a set-up machine chose the remote endpoint, so
// is one from any other sender: a 16-bit ID is easy to guess.
//
// Threads: everything on the connection's strand; the public operations
// post to it. A completion handler given with a send runs once: with
// success when the datagram left the socket, or with an error when it was
// refused (stopping, a buffer of another kind); the handlers of datagrams
// still queued when the connection stops or whose send failed are not run
// here: their buffers stay collectable, and the carrier completes them.
class CUdpConnection : public IConnection, public IUdpConnectionLink
{
public:
    using SocketFactory = std::function<std::unique_ptr<IUdpSocket>(
        const std::shared_ptr<CUdpConnection>&, klhelper::IOStrand&)>;
    using CollectHandler = std::function<void(const UnacknowledgedBufferCollector&)>;

    static constexpr std::uint16_t kInitialMaxPacketSize = 448;
    static constexpr std::uint16_t kLargestMaxPacketSize = 1008;

    // Each registers the connection with the ConnectionManager; socket
    // errors pass through as boost::system::system_error.
    // A new socket and the legacy buffers (the hole puncher's).
    static std::shared_ptr<CUdpConnection> LegacyFactory();
    // A new socket and the numbered buffers (the router connector's).
    static std::shared_ptr<CUdpConnection> PlcFactory();
    // The numbered buffers over the socket the factory makes (an empty
    // factory throws std::bad_function_call).
    static std::shared_ptr<CUdpConnection> CreateWithSocketFactory(
        const SocketFactory& socketFactory);

    ~CUdpConnection() override;

    ConnectionProtocol GetConnectionProtocol() const override { return Type_Udp; }
    std::size_t GetSendQueueCount() const override { return m_QueuedCount.load(); }
    std::uint64_t GetSendQueueBytes() const override { return m_PendingBytes.load(); }

    // --- IUdpConnectionLink (strand only).
    void SendControlCommand(const klhelper::CCommand& cmd) override;
    void SendPriorityBuffer(const UdpCmdBufferPtr& buffer) override;
    bool IsStopped() const override { return m_Stopping || m_Closing; }
    std::uint64_t GetConnectionID() const override { return IConnection::GetConnectionID(); }

    // --- Set-up (strand only, through EmergingUdpConnection).
    std::uint16_t GetLocalID() const { return m_LocalID; }
    void SetPartnerID(std::uint16_t partnerID) { m_PartnerID = partnerID; }
    std::uint16_t GetPartnerID() const { return m_PartnerID; }
    std::uint32_t GetConnectionNumber() const
    {
        return static_cast<std::uint32_t>(IConnection::GetConnectionID());
    }
    // max(current, n), never above 1008; the new value.
    std::uint16_t RaiseMaxPacketSize(std::uint16_t n);
    void ActivateTransmissionControl();
    void SetFirewallConsideration(std::shared_ptr<UdpFirewallConsideration> consideration);
    UdpFirewallConsideration& GetFirewallConsideration() { return *m_Firewall; }
    IUdpSocket& GetSocket() { return *m_Socket; }
    const std::shared_ptr<UdpCmdBufferFactory>& GetBufferFactory() const { return m_BufferFactory; }
    UdpStatisticsCollector& GetStatistics() { return *m_Statistics; }
    klhelper::IOStrand& GetStrand() { return m_Strand; }
    // The peer's IPv4 address and port, in host order.
    void SetRemoteAddress(std::uint32_t address, std::uint16_t port)
    {
        SetRemoteIP(address);
        m_RemotePort.store(port);
    }
    // Feeds a datagram the set-up received from `sender` into the read path
    // (posted); one from another endpoint than the chosen peer's is dropped.
    void DeliverDatagram(const boost::system::error_code& error, std::size_t count,
                         const UdpCmdBufferPtr& buffer,
                         const boost::asio::ip::basic_endpoint<boost::asio::ip::udp>& sender);

    // --- Carrier side (any thread unless noted).
    std::uint16_t GetMaxPacketSize() const { return m_MaxPacketSize.load(); }
    bool IsPassive() const { return m_Passive.load(); }
    void SetPassive(bool passive) { m_Passive.store(passive); }
    // Strand only: starts the transmission control and connects the send
    // callback.
    void StartTransmission();
    // Posted: the command as a priority datagram outside the numbering.
    void SendCommand(const klhelper::CCommand& command);
    // Posted: the buffers in order; the handler goes with the last one.
    void SendBuffers(std::vector<UdpCmdBufferPtr> buffers, CompletionHandler handler);
    // Posted: acknowledgements, resend requests (110, 111, 115).
    void ProcessControlCommand(const klhelper::CCommand& command);
    void CountEvent(std::uint32_t counter);
    // Posted; the handler runs on the strand (an empty one throws
    // std::bad_function_call there).
    void CollectPendingPackets(CollectHandler handler);

protected:
    void SendDataAsio(std::shared_ptr<ICmdBuffer> buffer,
                      std::vector<CompletionHandler> handlers) override;
    void HandleReadError(const boost::system::error_code& error) override;
    void ClearSendQueueWithError(const boost::system::error_code& error) override;
    void WriteQueued() override;
    void PostWriteDone() override;
    void StartReadInternal() override;
    void HandleReadInternal(const std::shared_ptr<ICmdBuffer>& buffer) override;
    void StartConnect(const std::optional<klhelper::ProxyOptions>&, std::uint32_t) override {}
    bool ShutdownHelper() override { return false; }
    void CloseSocketHelper() override;
    void HandleAcceptInternal() override {}
    bool CheckCarrierType(const std::shared_ptr<Carrier>& carrier) override;
    void OnClosed() override;
    // The stop job first sets the queue aside, so the stop does not wait.
    void OnStop() override;
    bool IsSendQueueEmpty() const override { return m_SendQueue.Empty(); }
    void QueueData(SendEntry entry) override;

private:
    CUdpConnection();

    static std::shared_ptr<CUdpConnection> Register(std::shared_ptr<CUdpConnection> connection);
    void StampAndQueue(const UdpCmdBufferPtr& buffer, std::vector<CompletionHandler> handlers);
    void SendNextDatagram();
    void OnSendPossible();
    void HandleWrite(const boost::system::error_code& error, std::size_t bytes,
                     const std::shared_ptr<SendCompletion>& entry);
    void HandleReceive(const boost::system::error_code& error, std::size_t count,
                       const UdpCmdBufferPtr& buffer);
    // True (counted as "wa") for a datagram from another endpoint than the
    // chosen peer's.
    bool DropUnlessFromPeer(const boost::asio::ip::basic_endpoint<boost::asio::ip::udp>& sender);
    void DeliverToCarrier(const UdpCmdBufferPtr& buffer);
    void UpdateQueueFigures();
    void ReleaseTransmission();

    std::unique_ptr<UdpTransmissionControl> m_TransmissionControl;
    std::shared_ptr<UdpCmdBufferFactory> m_BufferFactory;
    std::shared_ptr<UdpStatisticsCollector> m_Statistics;
    std::unique_ptr<IUdpSocket> m_Socket;
    std::uint16_t m_LocalID = 0;
    std::uint16_t m_PartnerID = 0;
    std::atomic<std::uint16_t> m_MaxPacketSize{kInitialMaxPacketSize};
    std::shared_ptr<UdpFirewallConsideration> m_Firewall;
    std::atomic<bool> m_Passive{false};
    UdpSendQueue m_SetAside;
    UdpSendQueue m_SendQueue;
    std::int32_t m_BytesInFlight = 0;
    bool m_TransmissionReleased = false;
    std::atomic<std::size_t> m_QueuedCount{0};
    std::atomic<std::uint64_t> m_PendingBytes{0};
};

}  // namespace klasiolib
