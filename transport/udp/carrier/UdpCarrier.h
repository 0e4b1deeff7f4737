#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "transport/carriers/Carrier.h"
#include "transport/udp/buffers/IUdpCmdBuffer.h"

namespace klasiolib
{

class CUdpConnection;
class Heartbeat;
class UdpCmdBufferFactory;

// The carrier of a session's commands over one UDP connection (to the
// partner or to a router). It numbers, acknowledges and caches nothing
// itself: every command goes out in a datagram of its own, and the
// connection's transmission control makes the path reliable. The carrier
// keeps the datagrams not yet handed to the connection, writes them in one
// batch at a time, routes the UDP control commands it receives to the
// connection, runs the heartbeat (a lost one switches the session back to
// its Router carrier and ends this one) and, when deactivated, collects
// what the partner never acknowledged for the next carrier.
//
// A write that finds no connection or fails ends the carrier as a lost
// heartbeat does: its held datagrams then count as unacknowledged. A command
// whose datagram would not fit what a receive holds (32768 bytes after the
// header) is refused with length_too_long.
//
// Threads: as Carrier (the session's strand). The heartbeat's send function
// runs on the heartbeat's strand and only reads the connection container.
class UdpCarrier : public Carrier
{
public:
    static constexpr std::uint32_t kCapacityTestPacketSize = 1008;
    // 11 bytes of the numbered header and 5 of the short frame.
    static constexpr std::uint32_t kCapacityTestOverhead = 16;

    UdpCarrier(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand,
               CarrierType carrierType);
    ~UdpCarrier() override;

    // Set by the carrier factory before the carrier is used.
    void SetBufferFactory(std::shared_ptr<UdpCmdBufferFactory> factory);
    void SetCreatorFlag(bool flag) { m_CreatorFlag = flag; }
    bool GetCreatorFlag() const { return m_CreatorFlag; }
    Heartbeat& GetHeartbeat() { return *m_Heartbeat; }
    bool IsHeartbeatStarted() const;
    bool HasLostHeartbeat() const override;
    // The heartbeat's functions: a CMD_UDP_HEARTBEAT to the connection, and
    // the fall-back to the Router carrier (posted to the strand).
    void InstallHeartbeatFunctions();

    // Posted by the connection: a datagram released in order.
    void ReceiveDatagram(const UdpCmdBufferPtr& datagram);
    // On the strand: the partner's flush over another carrier delivered the
    // command of packet `number`; its datagram, should it still come (the
    // partner's send cache answers requests for it), is dropped as a repeat.
    void SkipDeliveredThrough(std::uint32_t number);
    void CloseUdpConnection();

    bool SendBuffer(const std::shared_ptr<ICmdBuffer>&, bool, std::vector<Handler>) override
    {
        return false;
    }
    int GetType() const override { return Type_Udp; }
    std::uint32_t GetDeactivationInfo() const override { return 3; }
    void StartReading() override {}
    bool UseLongReconnectWait() const override { return false; }
    CarrierType GetCarrierType() const override { return m_CarrierType; }
    CarrierQueueStatistics GetQueueStatistics() const override { return {}; }
    bool Activate() override;
    std::uint16_t GetMaxDatagramSize() const override;
    void StopTransport() override {}
    bool CanUseCCmd2() const override { return false; }
    bool CanUseEndSession() const override { return false; }
    bool IsSendQueueEmpty() const override { return m_Pending.empty(); }
    std::uint32_t GetCapacityTestPacketSize() const override { return kCapacityTestPacketSize; }
    std::uint32_t GetCapacityTestOverhead() const override { return kCapacityTestOverhead; }

protected:
    void SetHandlersOfLastCmd(Handler handler, Handler ackHandler) override;
    bool QueueCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                  bool pushFront) override;
    void HandleAckNumber(std::uint32_t, std::uint32_t, std::uint16_t) override {}
    void SendCompleteQueue(bool onlyFirst) override;
    void ApplyHeaderFlags(klhelper::CCommand&, const CCommandHeader&) override {}
    void ProcessCommand(klhelper::CCommand& command, const CCommandHeader& header) override;
    void OnCarrierRemoved() override;
    std::shared_ptr<CarrierDeactivationState> CreateCarrierDeactivationState() override;
    void FillOwnCarrierDeactivationState(
        const std::shared_ptr<CarrierDeactivationState>& state,
        const std::function<void(std::shared_ptr<CarrierDeactivationState>)>& completion,
        const std::shared_ptr<IConnection>& connection) override;
    void HandleParseError(const boost::system::error_code& error) override;
    void FailAllSendOperations() override {}

private:
    std::shared_ptr<CUdpConnection> FirstConnection() const;
    void ReceiveDatagramInternal(const UdpCmdBufferPtr& datagram);
    void HandleWrite(const boost::system::error_code& error);
    void HeartbeatLost();
    // The write could not leave: the carrier ends like after a lost
    // heartbeat.
    void FallBack();
    void FillUdpPart(
        const std::shared_ptr<CarrierDeactivationState>& state,
        const std::shared_ptr<IConnection>& connection,
        const std::function<void(std::shared_ptr<CarrierDeactivationState>)>& completion);

    std::shared_ptr<UdpCmdBufferFactory> m_Factory;
    const CarrierType m_CarrierType;
    std::shared_ptr<Heartbeat> m_Heartbeat;
    std::deque<UdpCmdBufferPtr> m_Pending;
    std::vector<UdpCmdBufferPtr> m_InFlight;
    bool m_CreatorFlag = false;
    bool m_FallingBack = false;
    // The highest packet number whose command a flush delivered.
    std::optional<std::uint32_t> m_DeliveredThrough;
};

}  // namespace klasiolib
