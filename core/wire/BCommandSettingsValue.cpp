// Settings values in a command: a value parameter and an 8-byte descriptor
// whose upper four bytes are the kind's flag word.
#include <cstring>
#include <tuple>
#include <utility>

#include "core/bytes/PropertyValue.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

namespace
{

enum DescriptorFlag : std::uint32_t
{
    kFlagDouble = 0x01,
    kFlagInt = 0x02,
    kFlagInt64 = 0x04,
    kFlagText = 0x08,
    kFlagBool = 0x10,
    kFlagByteArray = 0x20,
    kFlagVector = 0x40
};

std::uint32_t DescriptorFlags(PropertyValueKind kind)
{
    switch (kind)
    {
        case PropertyKindUndefined:
            return 0;
        case PropertyKindInt:
            return kFlagInt;
        case PropertyKindString:
            return kFlagText;
        case PropertyKindBool:
            return kFlagBool;
        case PropertyKindByteArray:
            return kFlagByteArray;
        case PropertyKindIntVector:
            return kFlagVector | kFlagInt;
        case PropertyKindStringVector:
            return kFlagVector | kFlagText;
        case PropertyKindBoolVector:
            return kFlagVector | kFlagBool;
        case PropertyKindInt64:
            return kFlagInt64;
        case PropertyKindByteArrayVector:
            return kFlagVector | kFlagByteArray;
        case PropertyKindInt64Vector:
            return kFlagVector | kFlagInt64;
        case PropertyKindDouble:
            return kFlagDouble;
    }
    return 0;
}

ByteArrayTuple SameTuple(const ByteArrayTuple& tuple)
{
    return tuple;
}

// The length and the value, the value built in place. Returning
// {length, PropertyValue(text)} instead destroys a temporary value, and g++ 12
// at -O2 then follows the variant's destructor into the branches of the
// kinds it does not hold and warns that a short text's inline buffer is
// freed as if it were a list's (-Wfree-nonheap-object). No such branch runs.
template <typename Value>
std::pair<std::uint32_t, PropertyValue> LengthAndValue(std::uint32_t length, Value&& value)
{
    return {std::piecewise_construct, std::forward_as_tuple(length),
            std::forward_as_tuple(std::forward<Value>(value))};
}

template <typename Element>
std::pair<std::uint32_t, PropertyValue> ListValue(
    std::pair<std::uint32_t, std::vector<Element>> list)
{
    const auto count = static_cast<std::uint32_t>(list.second.size());
    return LengthAndValue(count, std::move(list.second));
}

}  // namespace

void BCommand::AddParamAny(std::uint8_t valueNumber, const PropertyValue& value,
                           std::uint8_t descriptorNumber)
{
    switch (value.Kind())
    {
        case PropertyKindUndefined:
            return;
        case PropertyKindInt:
            AddParam(valueNumber, SerializeInteger(boost::get<int>(value)));
            break;
        case PropertyKindString:
            AddParam(valueNumber, boost::get<std::wstring>(value));
            break;
        case PropertyKindBool:
            AddParam(valueNumber, SerializeBool(boost::get<bool>(value)));
            break;
        case PropertyKindByteArray:
            AddParam(valueNumber, boost::get<ByteArrayTuple>(value));
            break;
        case PropertyKindIntVector:
            SetParamVector(valueNumber, boost::get<std::vector<int>>(value), SerializeInteger);
            break;
        case PropertyKindStringVector:
            SetParamVectorOfString(valueNumber, boost::get<std::vector<std::wstring>>(value));
            break;
        case PropertyKindBoolVector:
            SetParamVector(valueNumber, boost::get<std::vector<bool>>(value), SerializeBool);
            break;
        case PropertyKindInt64:
            AddParam(valueNumber, SerializeInteger64(boost::get<std::int64_t>(value)));
            break;
        case PropertyKindByteArrayVector:
            SetParamVector(valueNumber, boost::get<std::vector<ByteArrayTuple>>(value), SameTuple);
            break;
        case PropertyKindInt64Vector:
        {
            // Packed: the 8-byte values one after the other, no lengths.
            const auto& numbers = boost::get<std::vector<std::int64_t>>(value);
            if (numbers.empty())
            {
                break;
            }
            if (numbers.size() > 0xFFFFFFFFu / 8)
            {
                throw CException("BCommand::AddParamAny(): list too long");
            }
            ByteArrayTuple packed =
                ByteArrayTuple::Allocate(static_cast<std::uint32_t>(numbers.size() * 8));
            for (std::size_t i = 0; i < numbers.size(); ++i)
            {
                WriteLE64(packed.Data() + 8 * i, static_cast<std::uint64_t>(numbers[i]));
            }
            AddParam(valueNumber, packed);
            break;
        }
        case PropertyKindDouble:
        {
            const double number = boost::get<double>(value);
            std::uint64_t bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            StoreUInt64(valueNumber, bits);
            break;
        }
    }
    StoreUInt64(descriptorNumber, static_cast<std::uint64_t>(DescriptorFlags(value.Kind())) << 32);
}

std::pair<std::uint32_t, PropertyValue> BCommand::GetParamAny(std::uint8_t valueNumber,
                                                              std::uint8_t descriptorNumber) const
{
    const auto [descriptorLength, descriptor] = GetParamUINT64(descriptorNumber);
    if (descriptorLength == 0)
    {
        return {0, PropertyValue()};
    }
    const auto flags = static_cast<std::uint32_t>(descriptor >> 32);

    if (flags & kFlagVector)
    {
        if (flags & kFlagInt)
        {
            return ListValue(GetParamVector(valueNumber, DeserializeInteger));
        }
        if (flags & kFlagBool)
        {
            return ListValue(GetParamVector(valueNumber, DeserializeBool));
        }
        if (flags & kFlagText)
        {
            return ListValue(GetParamVector(valueNumber, [](const ByteArrayTuple& element)
                                            { return Utf16TupleToWString(element, false); }));
        }
        if (flags & kFlagByteArray)
        {
            return ListValue(GetParamVector(valueNumber, SameTuple));
        }
        if (flags & kFlagInt64)
        {
            // A remainder of fewer than 8 bytes is ignored.
            const ByteArrayTuple packed = GetParam(valueNumber);
            std::vector<std::int64_t> numbers(packed.length / 8);
            for (std::size_t i = 0; i < numbers.size(); ++i)
            {
                numbers[i] = static_cast<std::int64_t>(ReadLE64(packed.Data() + 8 * i));
            }
            const auto count = static_cast<std::uint32_t>(numbers.size());
            return LengthAndValue(count, std::move(numbers));
        }
        throw CException("AddParamAny F_Vector unknown type");
    }

    if (flags & kFlagInt)
    {
        const auto [length, number] = GetParamInt(valueNumber);
        return LengthAndValue(length, static_cast<int>(number));
    }
    if (flags & kFlagText)
    {
        auto [length, text] = GetParamString(valueNumber);
        return LengthAndValue(length, std::move(text));
    }
    if (flags & kFlagBool)
    {
        const auto [length, flag] = GetParamBool(valueNumber);
        return LengthAndValue(length, flag);
    }
    if (flags & kFlagInt64)
    {
        const auto [length, number] = GetParamINT64(valueNumber);
        return LengthAndValue(length, static_cast<std::int64_t>(number));
    }
    if (flags & kFlagByteArray)
    {
        ByteArrayTuple bytes = GetParam(valueNumber);
        const std::uint32_t length = bytes.length;
        return LengthAndValue(length, std::move(bytes));
    }
    if (flags & kFlagDouble)
    {
        const auto [length, number] = GetParamDouble(valueNumber);
        return LengthAndValue(length, number);
    }
    return {0, PropertyValue()};
}

}  // namespace klhelper
