/*
 * Reads the flags, packet ID and stream ID from a data-stream header and uses them to order a
 * stream and to restart it. The cache calls in when it stores a buffer and when it hands one on;
 * restarts act on that cache through a weak pointer and do nothing once it is gone.
 */
#include "transport/udp/caches/CSpecificBehaviorDataStream.h"

#include "core/wire/CCmdDataStream.h"
#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"
#include "transport/udp/caches/CUDPReceiveCache.h"

namespace klasiolib
{

namespace
{

const std::uint8_t* DataStreamHeader(const IUdpCmdBuffer& buffer)
{
    const PeekStreamBuf& stream = buffer.GetStreamBuf();
    return klhelper::CCmdDataStream(stream.Data(), stream.Size()).GetHeader();
}

}  // namespace

std::uint8_t CSpecificBehaviorDataStream::HeaderFlags(const IUdpCmdBuffer& buffer)
{
    return DataStreamHeader(buffer)[2];
}

std::uint32_t CSpecificBehaviorDataStream::PacketID(const IUdpCmdBuffer& buffer)
{
    return ReadU32LE(DataStreamHeader(buffer) + 4);
}

std::uint32_t CSpecificBehaviorDataStream::StreamID(const IUdpCmdBuffer& buffer)
{
    return ReadU32LE(DataStreamHeader(buffer) + 8);
}

void CSpecificBehaviorDataStream::ExecuteCCmdSideEffects(IUdpCmdBuffer& buffer)
{
    if ((HeaderFlags(buffer) & kRestartOnDelivery) == 0)
    {
        return;
    }
    if (auto cache = m_cache.lock())
    {
        cache->DropUpTo(PacketID(buffer));
    }
}

UdpPacketNumber CSpecificBehaviorDataStream::GetOrderNumber(const IUdpCmdBuffer& buffer) const
{
    return PacketID(buffer);
}

void CSpecificBehaviorDataStream::OnCCmdCached(IUdpCmdBuffer& buffer)
{
    if ((HeaderFlags(buffer) & (kRestartOnDelivery | kRestartWhenCached)) == 0)
    {
        return;
    }
    if (auto cache = m_cache.lock())
    {
        const std::uint32_t packetID = PacketID(buffer);
        // The order matters, as dropping moves the last delivered number to the last entry
        // removed. With 5 delivered, 8 and 9 held and restart packet 12 just added, the drop
        // leaves it at 9; setting it to 11 afterwards makes 12 the next one.
        cache->DropUpTo(packetID);
        // The stream goes on from this packet.
        cache->SetLastDelivered(packetID - 1);
    }
}

}  // namespace klasiolib
