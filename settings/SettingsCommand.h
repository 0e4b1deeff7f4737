#pragma once

#include <string>

#include "core/BCommand.h"
#include "core/PropertyValue.h"

namespace klhelper
{

// The settings command that carries a key's value to another process: type 3,
// class 1, the key in parameter 1 and the value in parameter 2 with its
// descriptor in parameter 5. Senders that also pass the previous value add
// it in parameter 4 with its descriptor in parameter 6.
BCommand BuildSettingsCommand(const std::wstring& key, const PropertyValue& value);

}  // namespace klhelper
