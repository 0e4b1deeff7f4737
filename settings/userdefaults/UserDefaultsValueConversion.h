#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes/PropertyValue.h"

namespace klhelper
{
class ISettings;
}

// The conversions of the user-defaults mirror between setting values and the
// objects it hands out. An object is a PropertyValue: the undefined value
// stands for no object (nil), int, 64-bit int, double and bool for numbers,
// and the other kinds for texts, data and arrays. The encryption bits 0x80
// and 0x100 of a value-type word are treated like the plain type.
namespace UserDefaultsValueConversion
{

// The plain value-type word of a registered one (0 for a word the mirror
// does not handle).
std::uint32_t PlainValueType(std::uint32_t valueType);

// The number that an int, 64-bit int, double or bool object stands for
// (true is 1); nothing for the other objects.
std::optional<double> NumberOf(const klhelper::PropertyValue& object);
// The same as a 64-bit integer: a double is truncated toward zero, and one
// that no 64-bit integer holds gives 0.
std::optional<std::int64_t> IntegerOf(const klhelper::PropertyValue& object);

// The object for a key's current value, read as the value type names it.
klhelper::PropertyValue ReadObject(klhelper::ISettings& settings, const std::wstring& key,
                                   std::uint32_t valueType);
// The object for a value of the key (its registered default); no object when
// the value's kind does not match the type.
klhelper::PropertyValue ObjectFromValue(const klhelper::PropertyValue& value,
                                        std::uint32_t valueType);
// The value to write for an object: numbers convert among themselves and
// from texts (their leading number), no object gives the type's empty value,
// arrays keep the elements of the wanted kind. Nothing for an object that has
// no reading as the type (a number for a text key, for example).
std::optional<klhelper::PropertyValue> ValueFromObject(const klhelper::PropertyValue& object,
                                                       std::uint32_t valueType);

}  // namespace UserDefaultsValueConversion
