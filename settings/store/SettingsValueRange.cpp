#include "settings/store/SettingsValueRange.h"

#include <cstdint>

#include "core/bytes/PropertyValue.h"

namespace klhelper
{

bool IsWithinRange(const PropertyValue& value, const SettingsValueRange& range)
{
    switch (value.Kind())
    {
        case PropertyKindInt:
            return range.Contains(boost::get<int>(value));
        case PropertyKindInt64:
            return range.Contains(static_cast<double>(boost::get<std::int64_t>(value)));
        case PropertyKindDouble:
            return range.Contains(boost::get<double>(value));
        case PropertyKindBool:
            return range.Contains(boost::get<bool>(value) ? 1 : 0);
        default:
            return false;
    }
}

}  // namespace klhelper
