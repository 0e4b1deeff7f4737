#include "core/measurement/BandwidthTestHeader.h"

#include <algorithm>
#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CommandTypes.h"

namespace klhelper
{

std::optional<BandwidthTestHeader> ParseBandwidthTestPacket(const CCommand& packet)
{
    const std::uint32_t length = packet.GetLength();
    const std::uint8_t* data = packet.GetData();
    if (data == nullptr || length < 2)
    {
        return std::nullopt;
    }
    const std::uint16_t headerSize = ReadLE16(data);
    if (length < headerSize || length < BandwidthTestHeader::kSize ||
        headerSize < BandwidthTestHeader::kSize)
    {
        return std::nullopt;
    }

    BandwidthTestHeader header;
    header.testType = ReadLE16(data + 2);
    header.isAnswer = data[4] != 0;
    header.trainPosition = ReadLE32(data + 8);
    header.sequenceNumber = ReadLE32(data + 12);
    header.elapsedMicroseconds = ReadLE64(data + 24);
    return header;
}

CCommand MakeBandwidthTestPacket(const BandwidthTestHeader& header, std::uint32_t payloadSize)
{
    const std::uint32_t length = std::max<std::uint32_t>(payloadSize, BandwidthTestHeader::kSize);
    CCommand packet(CMD_BANDWIDTH_TEST);
    packet.AllocateData(length);
    std::uint8_t* data = packet.GetData();
    std::memset(data, 0, length);
    WriteLE16(data, BandwidthTestHeader::kSize);
    WriteLE16(data + 2, header.testType);
    data[4] = header.isAnswer ? 1 : 0;
    WriteLE32(data + 8, header.trainPosition);
    WriteLE32(data + 12, header.sequenceNumber);
    WriteLE64(data + 24, header.elapsedMicroseconds);
    return packet;
}

}  // namespace klhelper
