#include "settings/SettingsCommand.h"

#include <cstdint>

namespace klhelper
{
namespace
{
constexpr std::uint8_t kSettingsCommandType = 3;
constexpr std::uint8_t kSettingsCommandClass = 1;
constexpr std::uint8_t kKeyParameter = 1;
constexpr std::uint8_t kValueParameter = 2;
constexpr std::uint8_t kValueDescriptorParameter = 5;
}  // namespace

BCommand BuildSettingsCommand(const std::wstring& key, const PropertyValue& value)
{
    BCommand command(kSettingsCommandType, kSettingsCommandClass, nullptr);
    command.AddParam(kKeyParameter, key);
    command.AddParamAny(kValueParameter, value, kValueDescriptorParameter);
    return command;
}

}  // namespace klhelper
