#include "core/wire/BCommandValues.h"

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

void AddParamUInt8(BCommand& command, std::uint8_t number, std::uint8_t value)
{
    command.AddParam(number, &value, 1);
}

void AddParamUInt16(BCommand& command, std::uint8_t number, std::uint16_t value)
{
    std::uint8_t bytes[2];
    WriteLE16(bytes, value);
    command.AddParam(number, bytes, 2);
}

void AddParamUInt32(BCommand& command, std::uint8_t number, std::uint32_t value)
{
    command.AddParamUInt(number, value);
}

void AddParamUInt64(BCommand& command, std::uint8_t number, std::uint64_t value)
{
    std::uint8_t bytes[8];
    WriteLE64(bytes, value);
    command.AddParam(number, bytes, 8);
}

}  // namespace klhelper
