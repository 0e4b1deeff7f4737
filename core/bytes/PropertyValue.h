#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// The empty kind of a settings value: no value at all.
struct EVariantUndefined
{
};

// The kinds of a settings value, numbered as the variant's which().
enum PropertyValueKind : int
{
    PropertyKindUndefined = 0,
    PropertyKindInt = 1,
    PropertyKindString = 2,
    PropertyKindBool = 3,
    PropertyKindByteArray = 4,
    PropertyKindIntVector = 5,
    PropertyKindStringVector = 6,
    PropertyKindBoolVector = 7,
    PropertyKindInt64 = 8,
    PropertyKindByteArrayVector = 9,
    PropertyKindInt64Vector = 10,
    PropertyKindDouble = 11
};

using PropertyValueVariant =
    boost::variant<EVariantUndefined, int, std::wstring, bool, ByteArrayTuple, std::vector<int>,
                   std::vector<std::wstring>, std::vector<bool>, std::int64_t,
                   std::vector<ByteArrayTuple>, std::vector<std::int64_t>, double>;

// The value of a setting: exactly one of twelve kinds (see PropertyValueKind).
// Read it with boost::get; reading another kind than it holds throws
// boost::bad_get. A class rather than an alias so that it can be declared
// ahead without this header, and so that a wide literal becomes a text and
// not a bool.
class PropertyValue : public PropertyValueVariant
{
public:
    using PropertyValueVariant::PropertyValueVariant;
    using PropertyValueVariant::operator=;

    PropertyValue() = default;
    PropertyValue(const wchar_t* text) : PropertyValueVariant(std::wstring(text)) {}
    // A narrow literal would silently become a bool.
    PropertyValue(const char* text) = delete;

    PropertyValueKind Kind() const { return static_cast<PropertyValueKind>(which()); }

    // Same kind and equal contents: byte arrays by their bytes, doubles
    // within the double epsilon.
    bool operator==(const PropertyValue& other) const;
    bool operator!=(const PropertyValue& other) const { return !(*this == other); }
};

}  // namespace klhelper
