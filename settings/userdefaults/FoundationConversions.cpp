#include "settings/userdefaults/FoundationConversions.h"

#include <cmath>
#include <limits>

#include "core/text/PrecomposedText.h"
#include "core/text/TextConversion.h"
#include "platform/files/AtomicFile.h"
#include "settings/plist/PlistDocument.h"

namespace klhelper
{
namespace
{
template <typename Number>
bool ReadNumber(const PlistValue& element, Number& out)
{
    switch (element.GetType())
    {
        case PlistValue::Type::Integer:
        case PlistValue::Type::Boolean:
        {
            const std::int64_t value = element.IntegerValue();
            if (element.IsAboveInt64())
            {
                out = std::numeric_limits<Number>::max();
            }
            else if (value < static_cast<std::int64_t>(std::numeric_limits<Number>::min()))
            {
                out = std::numeric_limits<Number>::min();
            }
            else if (static_cast<std::uint64_t>(value) >
                         static_cast<std::uint64_t>(std::numeric_limits<Number>::max()) &&
                     value > 0)
            {
                out = std::numeric_limits<Number>::max();
            }
            else
            {
                out = static_cast<Number>(value);
            }
            return true;
        }
        case PlistValue::Type::Real:
        {
            const double value = std::trunc(element.RealValue());
            if (std::isnan(value))
            {
                out = 0;
            }
            else if (value <= static_cast<double>(std::numeric_limits<Number>::min()))
            {
                out = std::numeric_limits<Number>::min();
            }
            else if (value >= static_cast<double>(std::numeric_limits<Number>::max()))
            {
                out = std::numeric_limits<Number>::max();
            }
            else
            {
                out = static_cast<Number>(value);
            }
            return true;
        }
        default:
            return false;
    }
}

template <typename Number>
std::vector<Number> NumberVector(const PlistValue* array)
{
    std::vector<Number> numbers;
    if (array == nullptr || !array->Is(PlistValue::Type::Array))
    {
        return numbers;
    }
    for (const PlistValue& element : array->ArrayValue())
    {
        Number number = 0;
        if (ReadNumber(element, number))
        {
            numbers.push_back(number);
        }
    }
    return numbers;
}
}  // namespace

std::string WStringToPlistText(const std::wstring& text)
{
    return WStringToUtf8CF(text.substr(0, text.find(L'\0')));
}

PlistValue PlistStringFromWString(const std::wstring& text)
{
    return PlistValue::String(WStringToPlistText(text));
}

std::wstring PlistTextToWString(const PlistValue* value)
{
    if (value == nullptr || !value->Is(PlistValue::Type::String))
    {
        return std::wstring();
    }
    return Utf8PlistTextToWString(value->StringValue());
}

std::wstring Utf8PlistTextToWString(const std::string& text)
{
    return Utf8ToWString(text);
}

std::wstring NormalizeWString(const std::wstring& text)
{
    return ToPrecomposedText(text);
}

PlistValue PlistArrayFromStringVector(const std::vector<std::wstring>& texts)
{
    PlistValue array = PlistValue::Array();
    for (const std::wstring& text : texts)
    {
        array.MutableArray().push_back(PlistStringFromWString(text));
    }
    return array;
}

std::vector<std::wstring> StringVectorFromPlistArray(const PlistValue* array)
{
    std::vector<std::wstring> texts;
    if (array == nullptr || !array->Is(PlistValue::Type::Array))
    {
        return texts;
    }
    for (const PlistValue& element : array->ArrayValue())
    {
        if (element.Is(PlistValue::Type::String))
        {
            texts.push_back(PlistTextToWString(&element));
        }
    }
    return texts;
}

PlistValue PlistArrayFromIntVector(const std::vector<int>& numbers)
{
    PlistValue array = PlistValue::Array();
    for (const int number : numbers)
    {
        array.MutableArray().push_back(PlistValue::Integer(number));
    }
    return array;
}

std::vector<int> IntVectorFromPlistArray(const PlistValue* array)
{
    return NumberVector<int>(array);
}

PlistValue PlistArrayFromUnsignedVector(const std::vector<std::uint32_t>& numbers)
{
    PlistValue array = PlistValue::Array();
    for (const std::uint32_t number : numbers)
    {
        array.MutableArray().push_back(PlistValue::Integer(number));
    }
    return array;
}

std::vector<std::uint32_t> UnsignedVectorFromPlistArray(const PlistValue* array)
{
    return NumberVector<std::uint32_t>(array);
}

PlistValue PlistArrayFromBoolVector(const std::vector<bool>& flags)
{
    PlistValue array = PlistValue::Array();
    for (const bool flag : flags)
    {
        array.MutableArray().push_back(PlistValue::Boolean(flag));
    }
    return array;
}

std::vector<bool> BoolVectorFromPlistArray(const PlistValue* array)
{
    std::vector<bool> flags;
    if (array == nullptr || !array->Is(PlistValue::Type::Array))
    {
        return flags;
    }
    for (const PlistValue& element : array->ArrayValue())
    {
        if (element.Is(PlistValue::Type::Real))
        {
            flags.push_back(element.RealValue() != 0.0);
        }
        else if (element.Is(PlistValue::Type::Integer) || element.Is(PlistValue::Type::Boolean))
        {
            flags.push_back(element.IntegerValue() != 0);
        }
    }
    return flags;
}

PlistValue PlistArrayFromDataVector(const std::vector<ByteArrayTuple>& arrays)
{
    PlistValue array = PlistValue::Array();
    for (const ByteArrayTuple& bytes : arrays)
    {
        array.MutableArray().push_back(PlistDataFromByteArray(bytes));
    }
    return array;
}

std::vector<ByteArrayTuple> DataVectorFromPlistArray(const PlistValue* array)
{
    std::vector<ByteArrayTuple> arrays;
    if (array == nullptr || !array->Is(PlistValue::Type::Array))
    {
        return arrays;
    }
    for (const PlistValue& element : array->ArrayValue())
    {
        if (element.Is(PlistValue::Type::Data))
        {
            arrays.push_back(ByteArrayFromPlistData(&element));
        }
    }
    return arrays;
}

PlistValue PlistDataFromByteArray(const ByteArrayTuple& bytes)
{
    if (bytes.Data() == nullptr || bytes.Length() == 0)
    {
        return PlistValue::Data({});
    }
    return PlistValue::Data(std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + bytes.Length()));
}

ByteArrayTuple ByteArrayFromPlistData(const PlistValue* data)
{
    if (data == nullptr || !data->Is(PlistValue::Type::Data))
    {
        return ByteArrayTuple();
    }
    const std::vector<std::uint8_t>& bytes = data->DataValue();
    if (bytes.empty())
    {
        return ByteArrayTuple();
    }
    return ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::optional<PlistValue> ReadPropertyListFile(const std::string& path)
{
    std::string bytes;
    if (klplatform::ReadWholeFile(path, bytes) != 0)
    {
        return std::nullopt;
    }
    PlistValue value;
    std::string error;
    if (!ParsePlist(bytes, value, error))
    {
        return std::nullopt;
    }
    return value;
}

}  // namespace klhelper
