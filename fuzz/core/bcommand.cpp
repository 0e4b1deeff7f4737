// A command record as it arrives from a partner, a server or the IPC link:
// parsed by the throwing and the non-throwing reader, every parameter read
// through the typed getters, and the parsed record written and read again,
// which must give the same wire form.
#include <cstdint>
#include <string>

#include "core/bytes/PropertyValue.h"
#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandReader.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;
using klhelper::BCommand;
using klhelper::ByteArrayTuple;

bool SameBytes(const ByteArrayTuple& first, const ByteArrayTuple& second)
{
    return first.ContentEquals(second);
}

// The typed getters and the list decoders on one parameter; the lists throw
// CException on a malformed list, which is their documented refusal.
void ReadParameter(const BCommand& command, std::uint8_t number)
{
    command.GetParamByteArray(number);
    command.GetParamUChar(number);
    command.GetParamUShort(number);
    command.GetParamInt(number);
    command.GetParamUInt(number);
    command.GetParamINT64(number);
    command.GetParamUINT64(number);
    command.GetParamDouble(number);
    command.GetParamGUID(number);
    command.GetParamBool(number);
    command.GetParamString(number, true);
    command.GetParamStringA(number);
    command.GetParamVectorOfString(number);
    command.GetParamVectorOfInt(number);
    command.GetParamVectorOfINT64(number);
    command.GetParamVectorOfByteArray(number);

    const klhelper::BCommandReader reader(&command);
    ByteArrayTuple bytes;
    bool flag = false;
    std::int32_t signedNumber = 0;
    std::uint32_t unsignedNumber = 0;
    std::wstring text;
    reader.TryGet(number, bytes);
    reader.TryGet(number, flag);
    reader.TryGet(number, signedNumber);
    reader.TryGet(number, unsignedNumber);
    reader.TryGet(number, text);
}

// A settings value stored under `number` with its descriptor in the next
// parameter; when it reads as a value, storing that value and reading it
// back must store the same bytes again.
void ReadSettingsValue(const BCommand& command, std::uint8_t number)
{
    const auto descriptor = static_cast<std::uint8_t>(number + 1);
    klhelper::PropertyValue value;
    try
    {
        value = command.GetParamAny(number, descriptor).second;
    }
    catch (const klhelper::CException&)
    {
        return;
    }
    if (value.Kind() == klhelper::PropertyKindUndefined)
    {
        return;
    }
    BCommand first;
    first.AddParamAny(1, value, 2);
    BCommand second;
    second.AddParamAny(1, first.GetParamAny(1, 2).second, 2);
    Require(SameBytes(first.Serialize(), second.Serialize()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size > 0x7FFFFFFF)
    {
        return 0;
    }
    const auto length = static_cast<std::int32_t>(size);

    BCommand parsed;
    const std::int32_t consumed = parsed.Parse(data, length);
    Require(consumed >= 0 && consumed <= length);

    BCommand deserialized;
    bool whole = true;
    try
    {
        deserialized.Deserialize(data, length);
    }
    catch (const klhelper::CException&)
    {
        whole = false;
    }
    // Both readers agree on what a record is.
    Require(whole == (consumed > 0));
    if (!whole)
    {
        return 0;
    }
    const ByteArrayTuple written = parsed.Serialize();
    Require(SameBytes(written, deserialized.Serialize()));
    Require(written.Length() == parsed.GetSerializedSize());

    // Written and read again: the same record, consumed whole.
    BCommand again;
    Require(again.Parse(written.Data(), static_cast<std::int32_t>(written.Length())) ==
            static_cast<std::int32_t>(written.Length()));
    Require(SameBytes(again.Serialize(), written));
    Require(BCommand::FromBuffer(written).GetCommandType() == parsed.GetCommandType());

    for (int number = 0; number <= 255; ++number)
    {
        const auto parameter = static_cast<std::uint8_t>(number);
        if (parsed.HasParam(parameter))
        {
            ReadParameter(parsed, parameter);
            ReadSettingsValue(parsed, parameter);
        }
    }
    parsed.GetParticipantIdentifier();
    parsed.ToString();
    parsed.RemoveInternalParams();
    parsed.Serialize();
    return 0;
}
