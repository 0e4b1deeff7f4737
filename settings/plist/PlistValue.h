#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace klhelper
{

// One value of a property list, the form in which the preference files keep
// settings: text (UTF-8), integer, real, boolean, data, date, array or
// dictionary. Dictionaries keep their keys sorted (byte order of the UTF-8
// text). A plain value type: copies are deep.
//
// Integers span -2^63 to 2^64 - 1, as other writers' property lists do
// (python's plistlib writes up to 2^64 - 1). One above the signed range keeps
// that it is unsigned, so that it is written back as the same number.
class PlistValue
{
public:
    enum class Type
    {
        String,
        Integer,
        Real,
        Boolean,
        Data,
        Date,
        Array,
        Dictionary
    };

    using ArrayType = std::vector<PlistValue>;
    using DictionaryType = std::map<std::string, PlistValue>;

    // An empty dictionary.
    PlistValue();

    static PlistValue String(std::string utf8);
    static PlistValue Integer(std::int64_t value);
    // Values up to 2^63 - 1 give the same integer as Integer().
    static PlistValue UnsignedInteger(std::uint64_t value);
    static PlistValue Real(double value);
    static PlistValue Boolean(bool value);
    static PlistValue Data(std::vector<std::uint8_t> bytes);
    // Whole seconds since 1970-01-01 00:00:00 UTC.
    static PlistValue Date(std::int64_t secondsSince1970);
    static PlistValue Array(ArrayType elements = ArrayType());
    static PlistValue Dictionary(DictionaryType entries = DictionaryType());

    Type GetType() const { return m_type; }
    bool Is(Type type) const { return m_type == type; }

    // The accessors answer the stored member; callers test the type first.
    const std::string& StringValue() const { return m_text; }
    // For an integer above 2^63 - 1, its 64 bits as a negative number: the
    // form in which the settings carry unsigned 64-bit values.
    std::int64_t IntegerValue() const { return m_integer; }
    // An integer above 2^63 - 1; UnsignedIntegerValue() answers its value.
    bool IsAboveInt64() const { return m_aboveInt64; }
    std::uint64_t UnsignedIntegerValue() const { return static_cast<std::uint64_t>(m_integer); }
    double RealValue() const { return m_real; }
    bool BooleanValue() const { return m_integer != 0; }
    const std::vector<std::uint8_t>& DataValue() const { return m_data; }
    std::int64_t DateValue() const { return m_integer; }
    const ArrayType& ArrayValue() const { return m_array; }
    ArrayType& MutableArray() { return m_array; }
    const DictionaryType& DictionaryValue() const { return m_dictionary; }
    DictionaryType& MutableDictionary() { return m_dictionary; }

    // Same type and same contents: reals compared exactly, except that every
    // NaN equals every other (a value equals its copy); an unsigned integer
    // never equals the negative integer with its bits.
    bool operator==(const PlistValue& other) const;
    bool operator!=(const PlistValue& other) const { return !(*this == other); }

private:
    explicit PlistValue(Type type) : m_type(type) {}

    Type m_type;
    std::string m_text;
    std::int64_t m_integer = 0;
    bool m_aboveInt64 = false;
    double m_real = 0.0;
    std::vector<std::uint8_t> m_data;
    ArrayType m_array;
    DictionaryType m_dictionary;
};

}  // namespace klhelper
