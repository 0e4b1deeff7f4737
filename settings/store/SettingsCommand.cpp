#include "settings/store/SettingsCommand.h"

#include <cstdint>

namespace klhelper
{
namespace
{
using namespace SettingsCommandFormat;
}  // namespace

BCommand BuildSettingsCommand(const std::wstring& key, const PropertyValue& value)
{
    BCommand command(kCommandType, kCommandClass, nullptr);
    command.AddParam(kKeyParameter, key);
    command.AddParamAny(kValueParameter, value, kValueDescriptorParameter);
    return command;
}

}  // namespace klhelper
