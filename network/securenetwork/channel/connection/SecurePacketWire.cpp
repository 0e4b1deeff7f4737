#include "network/securenetwork/channel/connection/SecurePacketWire.h"

#include "core/wire/BCommand.h"
#include "core/wire/BCommandWireForm.h"

namespace klencrypt
{
namespace securepacketwire
{

namespace cmd = klhelper::SecureNetworkCommands;
namespace inner = cmd::securepacketinner;
namespace outer = cmd::securepacket;
namespace wireform = klhelper::wireform;
using klhelper::BCommand;

namespace
{

constexpr std::size_t kUInt32Parameter = wireform::kParameterHeaderBytes + 4;
constexpr std::size_t kUInt8Parameter = wireform::kParameterHeaderBytes + 1;

bool HasPayload(const InnerHeader& header)
{
    return header.payloadType != cmd::PayloadEmpty;
}

}  // namespace

std::uint64_t InnerLength(const InnerHeader& header, std::uint32_t payloadLength)
{
    std::uint64_t length = wireform::kCommandHeaderBytes + 4 * kUInt32Parameter + kUInt8Parameter;
    if (HasPayload(header))
    {
        length += wireform::kParameterHeaderBytes + std::uint64_t{payloadLength};
    }
    return length;
}

void WriteInner(std::uint8_t* out, const InnerHeader& header, const std::uint8_t* payload,
                std::uint32_t payloadLength)
{
    const bool hasPayload = HasPayload(header);
    out = wireform::WriteCommandHeader(out, cmd::SecurePacketInner, hasPayload ? 6 : 5);
    out = wireform::WriteUInt32Parameter(out, inner::kParamSender, header.sender);
    out = wireform::WriteUInt32Parameter(out, inner::kParamDestination, header.destination);
    out = wireform::WriteUInt32Parameter(out, inner::kParamSerial, header.serial);
    out = wireform::WriteUInt32Parameter(out, inner::kParamPayloadType, header.payloadType);
    if (hasPayload)
    {
        out = wireform::WriteParameter(out, inner::kParamPayload, payloadLength, payload);
    }
    wireform::WriteUInt8Parameter(out, BCommand::kParamCommandClass, cmd::kCommandClass);
}

std::optional<Inner> ReadInner(const std::uint8_t* bytes, std::size_t length)
{
    // Each value's last parameter, with its length: a parsed command keeps
    // the later of two with one number, whatever their lengths.
    struct Seen
    {
        const std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
    };
    Seen values[inner::kParamPayload + 1];
    const std::size_t consumed = wireform::VisitParameters(
        bytes, length,
        [&values](std::uint8_t number, const std::uint8_t* parameter, std::uint32_t size)
        {
            if (number >= inner::kParamSender && number <= inner::kParamPayload)
            {
                values[number] = Seen{parameter, size};
            }
        });
    if (consumed == 0)
    {
        return std::nullopt;
    }
    wireform::ReportTrailingBytes(bytes + consumed, length - consumed);
    const auto value = [&values](std::uint8_t number)
    {
        const Seen& seen = values[number];
        return seen.length == 4 ? klhelper::ReadLE32(seen.bytes) : 0;
    };
    Inner read;
    read.header.sender = value(inner::kParamSender);
    read.header.destination = value(inner::kParamDestination);
    read.header.serial = value(inner::kParamSerial);
    read.header.payloadType = value(inner::kParamPayloadType);
    const Seen& payload = values[inner::kParamPayload];
    if (payload.length != 0)
    {
        read.payload = payload.bytes;
        read.payloadLength = payload.length;
    }
    return read;
}

std::uint64_t OuterLength(std::uint32_t sealedLength)
{
    return wireform::kCommandHeaderBytes + 2 * kUInt32Parameter + wireform::kParameterHeaderBytes +
           std::uint64_t{sealedLength} + kUInt8Parameter;
}

std::uint8_t* WriteOuter(std::uint8_t* out, std::uint32_t sender, std::uint32_t connection,
                         std::uint32_t sealedLength)
{
    out = wireform::WriteCommandHeader(out, cmd::SecurePacket, 4);
    out = wireform::WriteUInt32Parameter(out, outer::kParamSender, sender);
    out = wireform::WriteUInt32Parameter(out, outer::kParamConnection, connection);
    std::uint8_t* room = out + wireform::kParameterHeaderBytes;
    out = wireform::WriteParameter(out, outer::kParamInner, sealedLength, nullptr);
    wireform::WriteUInt8Parameter(out, BCommand::kParamCommandClass, cmd::kCommandClass);
    return room;
}

}  // namespace securepacketwire
}  // namespace klencrypt
