#pragma once

#include <memory>

#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/flow/IFlowControlAccess.h"

namespace klhelper
{
class CCommand;
class IOStrand;
}  // namespace klhelper

namespace klasiolib
{

// The receiving side of a UDP connection's transmission control: decides
// which received datagram is handed on when, and answers the peer's
// acknowledgements. Owned by a shared pointer; every call on the
// connection's strand. The flow-control link is set by the transmission
// control and dropped by Stop (the two controls point at each other until
// then).
class PacketLossControlBase : public IPacketLossControlAccess,
                              public std::enable_shared_from_this<PacketLossControlBase>
{
public:
    explicit PacketLossControlBase(klhelper::IOStrand& strand);
    ~PacketLossControlBase() override;
    PacketLossControlBase(const PacketLossControlBase&) = delete;
    PacketLossControlBase& operator=(const PacketLossControlBase&) = delete;

    UdpPacketNumber GetLastInOrder() const override = 0;
    virtual void Start() = 0;
    virtual void Stop();
    // The buffer to hand on now, or null.
    virtual UdpCmdBufferPtr ProcessReceived(const UdpCmdBufferPtr& buffer) = 0;
    // A cached buffer whose turn has come, or null.
    virtual UdpCmdBufferPtr GetNextDeliverable() = 0;
    virtual void HandleUdpAckPackets(const klhelper::CCommand& cmd) = 0;
    virtual void HandleUdpAck2(const klhelper::CCommand& cmd);

    void SetFlowControl(std::shared_ptr<IFlowControlAccess> flowControl);

protected:
    const std::shared_ptr<IFlowControlAccess>& FlowControl() const { return m_flowControl; }
    klhelper::IOStrand& Strand() { return m_strand; }

private:
    std::shared_ptr<IFlowControlAccess> m_flowControl;
    klhelper::IOStrand& m_strand;
};

// The loss control of a connection without packet numbers: hands every
// datagram on as it arrives, holds nothing and ignores acknowledgements.
class PacketLossControlLegacy : public PacketLossControlBase
{
public:
    using PacketLossControlBase::PacketLossControlBase;

    UdpPacketNumber GetLastInOrder() const override { return std::nullopt; }
    void Start() override {}
    UdpCmdBufferPtr ProcessReceived(const UdpCmdBufferPtr& buffer) override { return buffer; }
    UdpCmdBufferPtr GetNextDeliverable() override { return nullptr; }
    void HandleUdpAckPackets(const klhelper::CCommand&) override {}
};

}  // namespace klasiolib
