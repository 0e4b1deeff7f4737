#pragma once

#include "transport/udp/flow/UdpPacketNumber.h"

namespace klasiolib
{

// The loss control's view of the flow control of the same connection.
class IFlowControlAccess
{
public:
    virtual ~IFlowControlAccess() = default;
    // The highest packet number handed to the socket; unset before the first.
    virtual UdpPacketNumber GetLastPacketNumberSent() const = 0;
    // The peer has every packet up to and including `number`.
    virtual void Acknowledge(const UdpPacketNumber& number) = 0;
    // Whether sent datagrams wait in the send cache for the peer's
    // acknowledgement.
    virtual bool HasUnacknowledged() const = 0;
    // The peer's acknowledgement command: acknowledges up to `lastInOrder`
    // and, while the window is full, sends the datagram the peer waits for
    // again.
    virtual void AcknowledgementReceived(const UdpPacketNumber& lastInOrder) = 0;
};

// The flow control's view of the loss control of the same connection.
class IPacketLossControlAccess
{
public:
    virtual ~IPacketLossControlAccess() = default;
    // The highest packet number received without a gap before it.
    virtual UdpPacketNumber GetLastInOrder() const = 0;
    // The send cache has filled from empty or run empty (posted by the
    // implementation; the flow control may be in the middle of a send).
    virtual void SendCacheChanged() {}
};

}  // namespace klasiolib
