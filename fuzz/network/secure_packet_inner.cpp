// The plaintext of a secure packet's inner command as a peer seals it: read
// in place as the connection reads it, which must answer what the parsed
// command record answers (refused alike, the same values and payload).
#include <cstdint>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/connection/SecurePacketWire.h"

namespace
{

namespace innerfields = klhelper::SecureNetworkCommands::securepacketinner;

std::uint32_t InnerRecordValue(const klhelper::BCommand& record, std::uint8_t number)
{
    return record.GetParamUInt(number).second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto read = klencrypt::securepacketwire::ReadInner(data, size);
    klhelper::BCommand record;
    bool parsed = true;
    try
    {
        record.Deserialize(data, static_cast<std::int32_t>(size));
    }
    catch (const klhelper::CException&)
    {
        parsed = false;
    }
    klfuzz::Require(parsed == read.has_value());
    if (!read)
    {
        return 0;
    }
    klfuzz::Require(read->header.sender == InnerRecordValue(record, innerfields::kParamSender));
    klfuzz::Require(read->header.destination ==
                    InnerRecordValue(record, innerfields::kParamDestination));
    klfuzz::Require(read->header.serial == InnerRecordValue(record, innerfields::kParamSerial));
    klfuzz::Require(read->header.payloadType ==
                    InnerRecordValue(record, innerfields::kParamPayloadType));
    const klhelper::ByteArrayTuple payload = record.GetParam(innerfields::kParamPayload);
    klfuzz::Require(read->payloadLength == payload.Length());
    klfuzz::Require(
        payload.Empty() ||
        klhelper::ByteArrayTuple::Copy(read->payload, read->payloadLength).ContentEquals(payload));
    return 0;
}
