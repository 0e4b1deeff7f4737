// Received UDP datagrams: the first byte picks the layout the receive buffer
// expects (legacy or numbered) and the in-order hint, the rest is the
// datagram; a numbered one then goes through its stream's receive cache. Reading the header
// fields, the command type, the protected wrapper's order number and its
// unwrapping must stay inside the received bytes, and what is held is
// exactly what followed the header.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/wire/CCmdDataStream.h"
#include "fuzz/FuzzSupport.h"
#include "transport/udp/buffers/UdpCmdBufferLegacy.h"
#include "transport/udp/buffers/UdpCmdBufferPlc.h"
#include "transport/udp/caches/CReceiveCacheManager.h"
#include "transport/udp/caches/CSpecificBehaviorProtected.h"
#include "transport/udp/caches/CUDPReceiveCache.h"

namespace
{

void ReceiveInto(klasiolib::IUdpCmdBuffer& buffer, const std::uint8_t* data, std::size_t size,
                 std::size_t header)
{
    const klasiolib::UdpBufferSequence parts =
        buffer.GetReceiveBuffers(klasiolib::kUdpReceivePayload);
    // The peek sees the prepared area before the commit, as the connection
    // uses it.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < parts.count && offset < size; ++i)
    {
        const std::size_t n = std::min(parts.parts[i].size, size - offset);
        std::memcpy(parts.parts[i].data, data + offset, n);
        offset += n;
    }
    (void)buffer.PeekCCmdType();
    buffer.CommitReceived(offset);
    const std::size_t expected = offset >= header ? offset - header : 0;
    if (buffer.GetStreamBuf().Size() != expected ||
        (expected > 0 && std::memcmp(buffer.GetStreamBuf().Data(), data + header, expected) != 0))
    {
        __builtin_trap();
    }
    (void)buffer.GetCCmdType();
    (void)buffer.GetLocalID();
    (void)buffer.GetPacketNumber();
    (void)buffer.GetFlags();
    (void)buffer.NeedsSendCache();
    klasiolib::CSpecificBehaviorProtected behaviour;
    (void)behaviour.GetOrderNumber(buffer);
    const std::size_t before = buffer.GetStreamBuf().Size();
    behaviour.ExecuteCCmdSideEffects(buffer);
    const std::size_t after = buffer.GetStreamBuf().Size();
    if (after != before && after + klasiolib::CSpecificBehaviorProtected::kWrapperSize != before)
    {
        __builtin_trap();
    }
    (void)buffer.GetCCmdType();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0 || size > 1 + 11 + klasiolib::kUdpReceivePayload)
    {
        return 0;
    }
    if (data[0] & 1)
    {
        klasiolib::UdpCmdBufferLegacy buffer;
        ReceiveInto(buffer, data + 1, size - 1, klasiolib::UdpCmdBufferLegacy::kHeaderSize);
    }
    else
    {
        auto buffer = std::make_shared<klasiolib::UdpCmdBufferPlc>();
        ReceiveInto(*buffer, data + 1, size - 1, klasiolib::UdpCmdBufferPlc::kHeaderSize);
        auto manager = std::make_shared<klasiolib::CReceiveCacheManager>();
        try
        {
            auto cache = manager->GetCache(*buffer);
            (void)cache->DeliverOrCache(buffer, (data[0] & 2) != 0);
            while (auto ready = manager->FindReady())
            {
                if (!ready->TakeNext())
                {
                    __builtin_trap();
                }
            }
        }
        catch (const klhelper::CCmdDataStreamException&)
        {
            // Too short for its data-stream header: refused.
        }
    }
    return 0;
}
