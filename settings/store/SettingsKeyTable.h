#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/bytes/PropertyValue.h"
#include "settings/store/SettingsValueRange.h"

namespace klhelper
{

class Settings;

// One row of a settings class's registration table: the key, its default and
// both flag words (built from the names in PropertyFlags.h).
struct SettingsKeyRow
{
    // A key whose default is the plain one of its value type: 0, 0.0, false,
    // the empty text, an empty byte array or an empty list.
    SettingsKeyRow(const wchar_t* keyName, std::uint32_t attributeWord, std::uint32_t valueTypeWord)
        : key(keyName), attributes(attributeWord), valueType(valueTypeWord)
    {
    }
    SettingsKeyRow(const wchar_t* keyName, PropertyValue defaultOfKey, std::uint32_t attributeWord,
                   std::uint32_t valueTypeWord)
        : key(keyName),
          defaultValue(std::move(defaultOfKey)),
          attributes(attributeWord),
          valueType(valueTypeWord)
    {
    }
    // A numeric key whose values must lie in `valueRange`.
    SettingsKeyRow(const wchar_t* keyName, PropertyValue defaultOfKey, std::uint32_t attributeWord,
                   std::uint32_t valueTypeWord, SettingsValueRange valueRange)
        : key(keyName),
          defaultValue(std::move(defaultOfKey)),
          attributes(attributeWord),
          valueType(valueTypeWord),
          range(valueRange)
    {
    }

    const wchar_t* key;
    // Undefined for the plain default of the value type.
    PropertyValue defaultValue;
    std::uint32_t attributes;
    std::uint32_t valueType;
    std::optional<SettingsValueRange> range;
};

// Registers the rows with `settings`, in their order. All rows of a table are
// built before the first is registered: a default that reads another key of
// the same class belongs in a later table than that key.
void RegisterKeyTable(Settings& settings, std::initializer_list<SettingsKeyRow> rows);

}  // namespace klhelper
