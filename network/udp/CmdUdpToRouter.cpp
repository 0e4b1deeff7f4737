#include "network/udp/CmdUdpToRouter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/udp/HolePunchRecords.h"

namespace klnetwork
{

std::array<std::uint8_t, CmdUdpToRouter::kSize> CmdUdpToRouter::Serialize() const
{
    std::array<std::uint8_t, kSize> bytes{};
    WriteU16(&bytes[0], size);
    WriteU16(&bytes[2], port);
    WriteU32(&bytes[4], requestState);
    WriteU16(&bytes[8], connectionId);
    WriteU16(&bytes[10], packetSize);
    std::copy(echoData.begin(), echoData.end(), bytes.begin() + 12);
    WriteU32(&bytes[28], ipAddress);
    return bytes;
}

CmdUdpToRouter CmdUdpToRouter::Parse(const std::uint8_t* bytes, std::size_t count)
{
    std::array<std::uint8_t, kSize> full{};
    if (bytes != nullptr)
    {
        std::memcpy(full.data(), bytes, std::min(count, kSize));
    }
    CmdUdpToRouter record;
    record.size = ReadU16(&full[0]);
    record.port = ReadU16(&full[2]);
    record.requestState = ReadU32(&full[4]);
    record.connectionId = ReadU16(&full[8]);
    record.packetSize = ReadU16(&full[10]);
    std::copy(full.begin() + 12, full.begin() + 28, record.echoData.begin());
    record.ipAddress = ReadU32(&full[28]);
    return record;
}

klhelper::CCommand CmdUdpToRouter::ToCommand(std::size_t payload) const
{
    std::vector<std::uint8_t> bytes(std::max(payload, kSize), 0);
    const auto record = Serialize();
    std::copy(record.begin(), record.end(), bytes.begin());
    return klhelper::CCommand(klhelper::CMD_REQUEST_UDP_TO_ROUTER, bytes.data(),
                              static_cast<std::uint32_t>(bytes.size()));
}

bool IsCompleteCmdUdpToRouter(const std::uint8_t* bytes, std::size_t count)
{
    return bytes != nullptr && count >= CmdUdpToRouter::kSize && count >= ReadU16(bytes);
}

}  // namespace klnetwork
