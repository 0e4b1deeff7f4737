#include "transport/sessions/keepalive/KeepAliveRecords.h"

#include <algorithm>

#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CommandCutting.h"

namespace klasiolib
{
namespace
{
constexpr std::uint32_t kRequestKeepAlive2Size = 24;
constexpr std::uint32_t kRouteCmdToClientHeader = 8;
constexpr std::uint8_t kParamPingKind = 1;
constexpr std::uint8_t kParamPingSender = 3;
constexpr std::uint8_t kParamPingHops = 4;
constexpr std::uint8_t kParamNoRouteOwnID = 1;
constexpr std::uint8_t kParamNoRouteTarget = 2;
constexpr std::uint8_t kParamNoRouteType = 3;
constexpr std::uint8_t kParamNoRoutePayload = 4;
}  // namespace

klhelper::CCommand MakeRequestKeepAlive2Command()
{
    std::uint8_t payload[kRequestKeepAlive2Size] = {};
    klhelper::WriteLE32(payload, 1);
    klhelper::WriteLE32(payload + 4, 0xFFFFFFFFu);
    return klhelper::CCommand(klhelper::CMD_REQUESTKEEPALIVE2, payload, kRequestKeepAlive2Size);
}

RouteCmdToClientError ReadRouteCmdToClient(const klhelper::CCommand& command,
                                           RouteCmdToClientRecord& record)
{
    const std::uint32_t length = command.GetLength();
    if (length < kRouteCmdToClientHeader || command.GetData() == nullptr)
    {
        return RouteCmdToClientError::TooShortForStruct;
    }
    const std::uint8_t* p = command.GetData();
    const std::uint16_t payloadLength = klhelper::ReadLE16(p + 6);
    if (length != kRouteCmdToClientHeader + payloadLength)
    {
        return RouteCmdToClientError::TooShortForLength;
    }
    record.targetID = klhelper::ReadLE32(p);
    record.command.Set(p[4], payloadLength == 0 ? nullptr : p + kRouteCmdToClientHeader,
                       payloadLength);
    return RouteCmdToClientError::None;
}

klhelper::CCommand MakeRouteCmdToClientCommand(std::uint32_t targetID,
                                               const klhelper::CCommand& wrapped)
{
    const std::uint32_t length = wrapped.GetLength();
    klhelper::CCommand command(klhelper::CMD_ROUTE_CMD_TO_CLIENT);
    command.AllocateData(kRouteCmdToClientHeader + length);
    std::uint8_t* p = command.GetData();
    klhelper::WriteLE32(p, targetID);
    p[4] = static_cast<std::uint8_t>(wrapped.GetCommandType());
    p[5] = 0;
    klhelper::WriteLE16(p + 6, static_cast<std::uint16_t>(length));
    if (length != 0)
    {
        std::copy(wrapped.GetData(), wrapped.GetData() + length, p + kRouteCmdToClientHeader);
    }
    return command;
}

klhelper::BCommand MakeRouterPingCommand(std::uint32_t kind, std::uint32_t senderID,
                                         const std::vector<std::uint32_t>& hops)
{
    klhelper::BCommand command(kRouterPingCommandType, kBuddyCommandClass, nullptr);
    command.AddParamUInt(kParamPingKind, kind);
    command.AddParamUInt(kParamPingSender, senderID);
    command.SetParamVector(kParamPingHops, hops,
                           [](std::uint32_t hop)
                           {
                               klhelper::ByteArrayTuple bytes =
                                   klhelper::ByteArrayTuple::Allocate(4);
                               klhelper::WriteLE32(bytes.Data(), hop);
                               return bytes;
                           });
    return command;
}

std::uint32_t ReadRouterPingKind(const klhelper::BCommand& command)
{
    return command.GetParamUInt(kParamPingKind).second;
}

std::vector<std::uint32_t> ReadRouterPingHops(const klhelper::BCommand& command)
{
    return command
        .GetParamVector(
            kParamPingHops,
            [](const klhelper::ByteArrayTuple& element)
            {
                if (element.length != 4)
                {
                    throw klhelper::CException("ReadRouterPingHops(): buffer size does not fit");
                }
                return klhelper::ReadLE32(element.Data());
            })
        .second;
}

klhelper::BCommand MakeRouteCmdToClientNoRouteCommand(std::uint32_t ownID, std::uint32_t targetID,
                                                      const klhelper::CCommand& wrapped)
{
    klhelper::BCommand command(kNoRouteCommandType, kBuddyCommandClass, nullptr);
    command.AddParamUInt(kParamNoRouteOwnID, ownID);
    command.AddParamUInt(kParamNoRouteTarget, targetID);
    const std::uint8_t type = static_cast<std::uint8_t>(wrapped.GetCommandType());
    command.AddParam(kParamNoRouteType, &type, 1);
    command.AddParam(kParamNoRoutePayload, wrapped.GetData(),
                     static_cast<std::int32_t>(wrapped.GetLength()));
    return command;
}

std::vector<klhelper::CCommand> MakeBuddyPackets(const klhelper::BCommand& command,
                                                 const std::uint32_t (&headerWords)[6])
{
    klhelper::CommandHeaderBlock header{};
    for (std::size_t i = 0; i < 6; ++i)
    {
        klhelper::WriteLE32(header.data() + 4 * i, headerWords[i]);
    }
    return klhelper::BCommandToCCommands(command, header, nullptr, klhelper::ByteArrayTuple(),
                                         klhelper::CMD_BUDDY);
}

klhelper::BCommand ReadBuddyPacket(const klhelper::CCommand& packet)
{
    const std::uint32_t blockSize = sizeof(klhelper::CommandHeaderBlock);
    if (packet.GetLength() < blockSize || packet.GetData() == nullptr)
    {
        throw klhelper::CException("ReadBuddyPacket(): packet too short");
    }
    klhelper::BCommand command;
    command.Deserialize(packet.GetData() + blockSize,
                        static_cast<std::int32_t>(packet.GetLength() - blockSize));
    return command;
}

}  // namespace klasiolib
