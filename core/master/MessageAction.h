#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// One button record of a server message.
struct MessageAction
{
    std::uint32_t buttonId = 0;
    std::uint32_t secondValue = 0;
    std::uint32_t actionType = 0;
    std::wstring label;
    std::wstring argument;
    // A per-button setting, applied when it is not 0.
    std::uint32_t lastValue = 0;
};

// Decodes a record: three u32, two texts (u16 unit count, then that many
// UTF-16 units, each taken as one character) and a u32, all little-endian.
// Never fails: fields that the bytes do not hold completely stay 0 or empty,
// and a text keeps only the units that are present.
MessageAction ParseMessageAction(const ByteArrayTuple& bytes);

}  // namespace klhelper
