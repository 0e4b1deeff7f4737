#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/PropertyValue.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

// The settings command that carries a key's value to another process: type 3,
// class 1, the key in parameter 1 and the value in parameter 2 with its
// descriptor in parameter 5. Senders that also pass the previous value add
// it in parameter 4 with its descriptor in parameter 6.
namespace SettingsCommandFormat
{
constexpr std::uint8_t kCommandType = 3;
constexpr std::uint8_t kCommandClass = 1;
constexpr std::uint8_t kKeyParameter = 1;
constexpr std::uint8_t kValueParameter = 2;
constexpr std::uint8_t kPreviousValueParameter = 4;
constexpr std::uint8_t kValueDescriptorParameter = 5;
constexpr std::uint8_t kPreviousDescriptorParameter = 6;
}  // namespace SettingsCommandFormat

BCommand BuildSettingsCommand(const std::wstring& key, const PropertyValue& value);

}  // namespace klhelper
