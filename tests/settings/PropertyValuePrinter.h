#pragma once

#include <ostream>

#include "core/PropertyValue.h"
#include "core/TextConversion.h"
#include "settings/SettingsDomainBase.h"

namespace klhelper
{

// Readable failure messages for settings values.
inline void PrintTo(const PropertyValue& value, std::ostream* out)
{
    *out << "kind " << value.Kind() << ": "
         << WStringToUtf8(SettingsDomainBase::ValueToDumpText(value));
}

}  // namespace klhelper
