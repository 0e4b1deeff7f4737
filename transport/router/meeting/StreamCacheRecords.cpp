#include "transport/router/meeting/StreamCacheRecords.h"

#include "core/bytes/CStreamData.h"

namespace klasiolib
{

StreamCacheRecords::Block StreamCacheRecords::Take(klhelper::CStreamData& buffer)
{
    Block block;
    std::uint8_t header[kHeaderSize];
    while (buffer.GetSize() >= kHeaderSize && buffer.Peek(header, kHeaderSize))
    {
        if (header[0] != (kMagic & 0xFF) || header[1] != (kMagic >> 8))
        {
            block.corrupt = true;
            break;
        }
        const std::uint32_t length = static_cast<std::uint32_t>(header[3] | (header[4] << 8));
        if (buffer.GetSize() < kHeaderSize + length)
        {
            break;
        }
        buffer.Skip(kHeaderSize);
        klhelper::CCommand packet(header[2]);
        if (length > 0)
        {
            packet.AllocateData(length);
            buffer.Read(packet.GetData(), length);
        }
        block.bytes += packet.GetWireSize();
        block.packets.push_back(std::move(packet));
    }
    return block;
}

}  // namespace klasiolib
