#pragma once

#include <memory>

#include "transport/udp/caches/ICCmdSpecificBehavior.h"

namespace klasiolib
{

class CUDPReceiveCache;

// Data streams (107): delivered by packet ID; a packet flagged as a restart
// point (header flag 0x01 when handed on, 0x01 or 0x04 when cached) drops
// what its stream still holds before it, so a lost packet cannot block the
// stream for good. The header view throws klhelper::CCmdDataStreamException
// for a datagram too short for it.
class CSpecificBehaviorDataStream : public ICCmdSpecificBehavior
{
public:
    // Flags of the data-stream header.
    static constexpr std::uint8_t kRestartOnDelivery = 0x01;
    static constexpr std::uint8_t kRestartWhenCached = 0x04;

    void SetCache(std::weak_ptr<CUDPReceiveCache> cache) { m_cache = std::move(cache); }

    int GetPriority() const override { return 0; }
    void ExecuteCCmdSideEffects(IUdpCmdBuffer& buffer) override;
    UdpPacketNumber GetOrderNumber(const IUdpCmdBuffer& buffer) const override;
    void OnCCmdCached(IUdpCmdBuffer& buffer) override;

    // The fields of a datagram's data-stream header.
    static std::uint8_t HeaderFlags(const IUdpCmdBuffer& buffer);
    static std::uint32_t PacketID(const IUdpCmdBuffer& buffer);
    static std::uint32_t StreamID(const IUdpCmdBuffer& buffer);

private:
    std::weak_ptr<CUDPReceiveCache> m_cache;
};

}  // namespace klasiolib
