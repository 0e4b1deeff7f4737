#pragma once

#include <ostream>

#include "core/bytes/PropertyValue.h"
#include "core/text/TextConversion.h"
#include "settings/store/SettingsDomainBase.h"

namespace klhelper
{

// Readable failure messages for settings values.
inline void PrintTo(const PropertyValue& value, std::ostream* out)
{
    *out << "kind " << value.Kind() << ": "
         << WStringToUtf8(SettingsDomainBase::ValueToDumpText(value));
}

}  // namespace klhelper
