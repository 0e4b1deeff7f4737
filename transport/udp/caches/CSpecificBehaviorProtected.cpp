/*
 * Orders protected commands by the counter in their wrapper and strips that wrapper at hand-on.
 * The order number must be read first, because stripping removes the counter.
 */
#include "transport/udp/caches/CSpecificBehaviorProtected.h"

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"

namespace klasiolib
{

void CSpecificBehaviorProtected::ExecuteCCmdSideEffects(IUdpCmdBuffer& buffer)
{
    PeekStreamBuf& stream = buffer.GetStreamBuf();
    if (stream.Size() < kWrapperSize)
    {
        klhelper::Log(klhelper::LogFormat(L"CSpecificBehaviorProtected::ExecuteCCmdSideEffects(): "
                                          L"length is only %1% bytes") %
                          stream.Size(),
                      klhelper::LogLevelError);
        return;
    }
    // Other leading bytes leave the buffer as it is; a match turns 50 bytes into 41.
    if (stream.Data()[0] == 0x17 && stream.Data()[1] == 0x24)
    {
        stream.Consume(kWrapperSize);
    }
}

UdpPacketNumber CSpecificBehaviorProtected::GetOrderNumber(const IUdpCmdBuffer& buffer) const
{
    const PeekStreamBuf& stream = buffer.GetStreamBuf();
    if (stream.Size() < kWrapperSize)
    {
        return std::nullopt;
    }
    // The counter fills bytes 5 to 8, which the size check above covers; 2A 01 00 00 gives 298.
    return ReadU32LE(stream.Data() + 5);
}

}  // namespace klasiolib
