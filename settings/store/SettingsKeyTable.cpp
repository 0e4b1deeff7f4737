#include "settings/store/SettingsKeyTable.h"

#include "settings/store/PropertyFlags.h"
#include "settings/store/Settings.h"

namespace klhelper
{
namespace
{
// The plain default of a value-type word, with or without its encryption
// bits; undefined for the words that have none (among them the lists of bools
// and of 64-bit integers, which no table leaves to the plain default).
PropertyValue PlainDefault(std::uint32_t valueType)
{
    switch (valueType & ~(ValueTypeBuiltInKeyEncrypted | ValueTypePerKeyEncrypted))
    {
        case ValueTypeDouble:
            return 0.0;
        case ValueTypeInt:
            return 0;
        case ValueTypeInt64:
            return std::int64_t{0};
        case ValueTypeString:
            return std::wstring();
        case ValueTypeBool:
            return false;
        case ValueTypeByteArray:
            return ByteArrayTuple();
        case ValueTypeIntVector:
            return std::vector<int>();
        case ValueTypeStringVector:
            return std::vector<std::wstring>();
        case ValueTypeByteArrayVector:
            return std::vector<ByteArrayTuple>();
        default:
            return PropertyValue();
    }
}
}  // namespace

void RegisterKeyTable(Settings& settings, std::initializer_list<SettingsKeyRow> rows)
{
    for (const SettingsKeyRow& row : rows)
    {
        const bool plain = row.defaultValue.Kind() == PropertyKindUndefined;
        settings.RegisterProperty(row.key, plain ? PlainDefault(row.valueType) : row.defaultValue,
                                  row.attributes, row.valueType);
        if (row.range)
        {
            settings.RegisterValueRange(row.key, *row.range);
        }
    }
}

}  // namespace klhelper
