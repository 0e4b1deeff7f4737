#pragma once

#include "transport/udp/caches/ICCmdSpecificBehavior.h"

namespace klasiolib
{

// Protected commands (112): delivered in the order of their protection
// counter, and unwrapped (outer short header and counter dropped) when
// handed on, so that the inner meeting-control frame remains.
class CSpecificBehaviorProtected : public ICCmdSpecificBehavior
{
public:
    // The outer short header (5 bytes) and the u32 counter.
    static constexpr std::size_t kWrapperSize = 9;

    int GetPriority() const override { return 1; }
    void ExecuteCCmdSideEffects(IUdpCmdBuffer& buffer) override;
    // The counter, unset when the wrapper is incomplete.
    UdpPacketNumber GetOrderNumber(const IUdpCmdBuffer& buffer) const override;
    void OnCCmdCached(IUdpCmdBuffer&) override {}
};

}  // namespace klasiolib
