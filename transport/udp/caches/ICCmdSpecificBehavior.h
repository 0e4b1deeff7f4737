#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/udp/flow/UdpPacketNumber.h"

namespace klasiolib
{

class IUdpCmdBuffer;

// What a receive cache does differently per command family: its priority
// among the caches, the order number it delivers by, the work done when a
// buffer is handed on, and the note taken when a buffer is cached. Runs on
// the receiving connection's strand.
class ICCmdSpecificBehavior
{
public:
    virtual ~ICCmdSpecificBehavior() = default;
    virtual int GetPriority() const = 0;
    virtual void ExecuteCCmdSideEffects(IUdpCmdBuffer& buffer) = 0;
    virtual UdpPacketNumber GetOrderNumber(const IUdpCmdBuffer& buffer) const = 0;
    virtual void OnCCmdCached(IUdpCmdBuffer& buffer) = 0;
};

}  // namespace klasiolib
