#pragma once

#include <functional>
#include <memory>

#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/flow/UdpPacketNumber.h"

namespace klhelper
{
class CCommand;
class IOStrand;
}  // namespace klhelper

namespace klasiolib
{

class CUDPSendCache;
class IUdpConnectionLink;
class PacketFlowControlBase;
class PacketLossControlBase;
class UdpStatisticsCollector;

// What a UDP connection has sent and not had acknowledged, with the last
// packet number it received in order: handed to the next carrier.
struct PendingPackets
{
    std::shared_ptr<CUDPSendCache> sendCache;
    UdpPacketNumber lastInOrder;
};

// Joins the two reliability halves of one UDP connection: the loss control
// (receiving side) and the flow control (sending side). The connection goes
// through it for every send, receive and control command. The legacy
// variant numbers, acknowledges and paces nothing; the loss-control variant
// is installed once the partner supports it.
//
// Threads: every call on the connection's strand. The halves point at each
// other from Start to Stop.
class UdpTransmissionControl
{
public:
    static std::unique_ptr<UdpTransmissionControl> CreateLegacy(klhelper::IOStrand& strand);
    static std::unique_ptr<UdpTransmissionControl> CreatePacketLossControl(
        std::weak_ptr<IUdpConnectionLink> connection,
        std::shared_ptr<UdpStatisticsCollector> statistics, klhelper::IOStrand& strand);

    UdpTransmissionControl(std::shared_ptr<PacketLossControlBase> lossControl,
                           std::shared_ptr<PacketFlowControlBase> flowControl);
    ~UdpTransmissionControl();
    UdpTransmissionControl(const UdpTransmissionControl&) = delete;
    UdpTransmissionControl& operator=(const UdpTransmissionControl&) = delete;

    // Before the buffer is queued: flags, packet number, protection counter.
    void Stamp(const UdpCmdBufferPtr& buffer);
    // Just before the socket sends the buffer.
    void BeforeSend(const UdpCmdBufferPtr& buffer);
    // The send loop found no priority entry: may raise the send callback.
    void ReadyToSend();
    UdpCmdBufferPtr Receive(const UdpCmdBufferPtr& buffer);
    UdpCmdBufferPtr NextDeliverable();
    // The callback runs synchronously inside ReadyToSend or an
    // acknowledgement, until Stop.
    void ConnectSendCallback(std::function<void()> callback);
    // 110 to the flow control, 111 and 115 to the loss control; any other
    // type is logged and dropped.
    void ProcessUdpControlCommands(const klhelper::CCommand& command);
    // Starts both halves and links them; throws std::bad_weak_ptr when a
    // half is not owned by a shared pointer.
    void Start();
    void Stop();
    PendingPackets GetPendingPackets() const;
    // A strict receive cache grew past its hard limit.
    bool IsReceiveCacheOverLimit() const;

    PacketLossControlBase& LossControl() { return *m_lossControl; }
    PacketFlowControlBase& FlowControl() { return *m_flowControl; }

private:
    std::shared_ptr<PacketLossControlBase> m_lossControl;
    std::shared_ptr<PacketFlowControlBase> m_flowControl;
};

}  // namespace klasiolib
