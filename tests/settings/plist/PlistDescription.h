#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "settings/plist/PlistValue.h"

namespace kltest
{

// One line of tagged text per property-list value, written alike by this
// program and by python (kPythonDescribe), so that tests compare what both
// read without depending on either side's writer. Reals are their IEEE bits,
// dates whole seconds since 1970 (rounded down), texts and keys hex UTF-8.

inline std::string HexOf(const std::string& bytes)
{
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes)
    {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

inline std::string DescribePlist(const klhelper::PlistValue& value)
{
    using Type = klhelper::PlistValue::Type;
    switch (value.GetType())
    {
        case Type::Boolean:
            return std::string("bool:") + (value.BooleanValue() ? "1" : "0");
        case Type::Integer:
            return "int:" + (value.IsAboveInt64() ? std::to_string(value.UnsignedIntegerValue())
                                                  : std::to_string(value.IntegerValue()));
        case Type::Real:
        {
            const double real = value.RealValue();
            std::uint64_t bits = 0;
            std::memcpy(&bits, &real, sizeof(bits));
            std::string bigEndian;
            for (int shift = 56; shift >= 0; shift -= 8)
            {
                bigEndian.push_back(static_cast<char>((bits >> shift) & 0xFF));
            }
            return "real:" + HexOf(bigEndian);
        }
        case Type::String:
            return "str:" + HexOf(value.StringValue());
        case Type::Data:
            return "data:" + HexOf(std::string(value.DataValue().begin(), value.DataValue().end()));
        case Type::Date:
            return "date:" + std::to_string(value.DateValue());
        case Type::Array:
        {
            std::string out = "[";
            for (std::size_t i = 0; i < value.ArrayValue().size(); ++i)
            {
                out += (i ? "," : "") + DescribePlist(value.ArrayValue()[i]);
            }
            return out + "]";
        }
        case Type::Dictionary:
        {
            std::string out = "{";
            bool first = true;
            for (const auto& entry : value.DictionaryValue())
            {
                out += (first ? "" : ",") + HexOf(entry.first) + "=" + DescribePlist(entry.second);
                first = false;
            }
            return out + "}";
        }
    }
    return "";
}

// Python's side: defines d(value), the same description.
constexpr const char* kPythonDescribe = R"(
import plistlib, sys, struct, datetime, math
def d(v):
    if isinstance(v, bool): return 'bool:%d' % v
    if isinstance(v, int): return 'int:%d' % v
    if isinstance(v, float): return 'real:' + struct.pack('>d', v).hex()
    if isinstance(v, str): return 'str:' + v.encode('utf-8').hex()
    if isinstance(v, bytes): return 'data:' + v.hex()
    if isinstance(v, datetime.datetime):
        return 'date:%d' % math.floor((v - datetime.datetime(1970, 1, 1)).total_seconds())
    if isinstance(v, list): return '[' + ','.join(d(x) for x in v) + ']'
    if isinstance(v, dict):
        keys = sorted(v, key=lambda k: k.encode('utf-8'))
        return '{' + ','.join(k.encode('utf-8').hex() + '=' + d(v[k]) for k in keys) + '}'
    raise Exception(type(v))
)";

}  // namespace kltest

namespace klhelper
{

// Readable failure messages for property-list values.
inline void PrintTo(const PlistValue& value, std::ostream* out)
{
    *out << kltest::DescribePlist(value);
}

}  // namespace klhelper
