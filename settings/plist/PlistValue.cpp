#include "settings/plist/PlistValue.h"

#include <cmath>
#include <limits>

namespace klhelper
{

PlistValue::PlistValue() : m_type(Type::Dictionary) {}

PlistValue PlistValue::String(std::string utf8)
{
    PlistValue value(Type::String);
    value.m_text = std::move(utf8);
    return value;
}

PlistValue PlistValue::Integer(std::int64_t number)
{
    PlistValue value(Type::Integer);
    value.m_integer = number;
    return value;
}

PlistValue PlistValue::UnsignedInteger(std::uint64_t number)
{
    PlistValue value(Type::Integer);
    value.m_integer = static_cast<std::int64_t>(number);
    value.m_aboveInt64 =
        number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value;
}

PlistValue PlistValue::Real(double number)
{
    PlistValue value(Type::Real);
    value.m_real = number;
    return value;
}

PlistValue PlistValue::Boolean(bool flag)
{
    PlistValue value(Type::Boolean);
    value.m_integer = flag ? 1 : 0;
    return value;
}

PlistValue PlistValue::Data(std::vector<std::uint8_t> bytes)
{
    PlistValue value(Type::Data);
    value.m_data = std::move(bytes);
    return value;
}

PlistValue PlistValue::Date(std::int64_t secondsSince1970)
{
    PlistValue value(Type::Date);
    value.m_integer = secondsSince1970;
    return value;
}

PlistValue PlistValue::Array(ArrayType elements)
{
    PlistValue value(Type::Array);
    value.m_array = std::move(elements);
    return value;
}

PlistValue PlistValue::Dictionary(DictionaryType entries)
{
    PlistValue value(Type::Dictionary);
    value.m_dictionary = std::move(entries);
    return value;
}

bool PlistValue::operator==(const PlistValue& other) const
{
    if (m_type != other.m_type)
    {
        return false;
    }
    switch (m_type)
    {
        case Type::String:
            return m_text == other.m_text;
        case Type::Integer:
            return m_integer == other.m_integer && m_aboveInt64 == other.m_aboveInt64;
        case Type::Boolean:
        case Type::Date:
            return m_integer == other.m_integer;
        case Type::Real:
            return m_real == other.m_real || (std::isnan(m_real) && std::isnan(other.m_real));
        case Type::Data:
            return m_data == other.m_data;
        case Type::Array:
            return m_array == other.m_array;
        case Type::Dictionary:
            return m_dictionary == other.m_dictionary;
    }
    return false;
}

}  // namespace klhelper
