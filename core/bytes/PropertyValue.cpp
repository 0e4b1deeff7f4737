#include "core/bytes/PropertyValue.h"

#include <cmath>
#include <limits>

namespace klhelper
{

namespace
{

bool ByteArraysEqual(const std::vector<ByteArrayTuple>& a, const std::vector<ByteArrayTuple>& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (!a[i].ContentEquals(b[i]))
        {
            return false;
        }
    }
    return true;
}

template <typename T>
bool SameValue(const PropertyValue& a, const PropertyValue& b)
{
    return boost::get<T>(a) == boost::get<T>(b);
}

}  // namespace

bool PropertyValue::operator==(const PropertyValue& other) const
{
    if (which() != other.which())
    {
        return false;
    }
    switch (Kind())
    {
        case PropertyKindUndefined:
            return true;
        case PropertyKindInt:
            return SameValue<int>(*this, other);
        case PropertyKindString:
            return SameValue<std::wstring>(*this, other);
        case PropertyKindBool:
            return SameValue<bool>(*this, other);
        case PropertyKindByteArray:
            return boost::get<ByteArrayTuple>(*this).ContentEquals(
                boost::get<ByteArrayTuple>(other));
        case PropertyKindIntVector:
            return SameValue<std::vector<int>>(*this, other);
        case PropertyKindStringVector:
            return SameValue<std::vector<std::wstring>>(*this, other);
        case PropertyKindBoolVector:
            return SameValue<std::vector<bool>>(*this, other);
        case PropertyKindInt64:
            return SameValue<std::int64_t>(*this, other);
        case PropertyKindByteArrayVector:
            return ByteArraysEqual(boost::get<std::vector<ByteArrayTuple>>(*this),
                                   boost::get<std::vector<ByteArrayTuple>>(other));
        case PropertyKindInt64Vector:
            return SameValue<std::vector<std::int64_t>>(*this, other);
        case PropertyKindDouble:
            // An absolute tolerance: large values must be identical, values
            // near zero may differ by up to the epsilon.
            return std::fabs(boost::get<double>(*this) - boost::get<double>(other)) <
                   std::numeric_limits<double>::epsilon();
    }
    return false;
}

}  // namespace klhelper
