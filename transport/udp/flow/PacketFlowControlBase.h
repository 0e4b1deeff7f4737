#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/flow/IFlowControlAccess.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class CUDPSendCache;

// The sending side of a UDP connection's transmission control: prepares
// each outgoing datagram, takes note of it just before the socket sends it,
// answers the peer's resend requests and says when the connection may send
// again (the ready-to-send callbacks). Owned by a shared pointer; every call
// on the connection's strand. The loss-control link is set by the
// transmission control; Stop drops it and every ready-to-send callback.
class PacketFlowControlBase : public IFlowControlAccess,
                              public std::enable_shared_from_this<PacketFlowControlBase>
{
public:
    PacketFlowControlBase();
    ~PacketFlowControlBase() override;
    PacketFlowControlBase(const PacketFlowControlBase&) = delete;
    PacketFlowControlBase& operator=(const PacketFlowControlBase&) = delete;

    UdpPacketNumber GetLastPacketNumberSent() const override = 0;
    void Acknowledge(const UdpPacketNumber& number) override = 0;
    virtual void Start() = 0;
    virtual void Stop();
    // Just before the socket sends the buffer: the acknowledged number it
    // carries is stamped here, so it must be in the bytes that leave.
    virtual void OnSent(const UdpCmdBufferPtr& buffer) = 0;
    // Calls the ready-to-send callbacks unless the window is full.
    virtual void TriggerSending() = 0;
    // Before the buffer is queued: flags, packet number, protection counter.
    virtual void PrepareOutgoing(const UdpCmdBufferPtr& buffer) = 0;
    virtual void HandleResendPackets(const klhelper::CCommand& cmd) = 0;
    virtual std::shared_ptr<CUDPSendCache> CopySendCache() const = 0;

    // The callback stays until Stop; it runs on the strand, inside
    // TriggerSending or an acknowledgement.
    void ConnectReadyToSend(std::function<void()> callback);
    void SetLossControl(std::shared_ptr<IPacketLossControlAccess> lossControl);
    std::shared_ptr<IFlowControlAccess> GetAccess();

protected:
    void RaiseReadyToSend();
    const std::shared_ptr<IPacketLossControlAccess>& LossControl() const { return m_lossControl; }

private:
    std::vector<std::function<void()>> m_readyToSend;
    std::shared_ptr<IPacketLossControlAccess> m_lossControl;
};

// The flow control of a connection without transmission control: numbers,
// caches and resends nothing, and is always ready to send.
class PacketFlowControlLegacy : public PacketFlowControlBase
{
public:
    using PacketFlowControlBase::PacketFlowControlBase;

    UdpPacketNumber GetLastPacketNumberSent() const override { return std::nullopt; }
    void Acknowledge(const UdpPacketNumber&) override {}
    bool HasUnacknowledged() const override { return false; }
    void AcknowledgementReceived(const UdpPacketNumber&) override {}
    void Start() override {}
    void OnSent(const UdpCmdBufferPtr&) override {}
    void TriggerSending() override { RaiseReadyToSend(); }
    void PrepareOutgoing(const UdpCmdBufferPtr&) override {}
    void HandleResendPackets(const klhelper::CCommand&) override {}
    std::shared_ptr<CUDPSendCache> CopySendCache() const override;
};

}  // namespace klasiolib
