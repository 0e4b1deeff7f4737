#pragma once

#include <cstdint>

namespace klhelper
{

class BCommand;

// Fixed-width little-endian values as command parameters, the form the typed
// getters of BCommand read back (GetParamUChar, GetParamUShort, GetParamUInt,
// GetParamUINT64). Each replaces a parameter of the same number.
void AddParamUInt8(BCommand& command, std::uint8_t number, std::uint8_t value);
void AddParamUInt16(BCommand& command, std::uint8_t number, std::uint16_t value);
void AddParamUInt32(BCommand& command, std::uint8_t number, std::uint32_t value);
void AddParamUInt64(BCommand& command, std::uint8_t number, std::uint64_t value);

}  // namespace klhelper
