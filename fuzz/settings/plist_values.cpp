// The values of a preference file (XML property list) read into the core's
// kinds: texts, byte arrays and the lists of texts, numbers, flags and byte
// arrays. What a reader gives, written back with the matching builder and
// read again, must be the same.
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "fuzz/FuzzSupport.h"
#include "settings/plist/PlistValue.h"
#include "settings/plist/PlistXml.h"
#include "settings/userdefaults/FoundationConversions.h"

namespace
{

using klfuzz::Require;
using klhelper::PlistValue;

bool SameArrays(const std::vector<klhelper::ByteArrayTuple>& first,
                const std::vector<klhelper::ByteArrayTuple>& second)
{
    if (first.size() != second.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        if (!first[i].ContentEquals(second[i]))
        {
            return false;
        }
    }
    return true;
}

void ReadArray(const PlistValue& array)
{
    using namespace klhelper;
    const std::vector<std::wstring> texts = StringVectorFromPlistArray(&array);
    const PlistValue textArray = PlistArrayFromStringVector(texts);
    // Text toward the property list ends at a zero character.
    bool zeroFree = true;
    for (const std::wstring& text : texts)
    {
        zeroFree = zeroFree && text.find(L'\0') == std::wstring::npos;
    }
    Require(!zeroFree || StringVectorFromPlistArray(&textArray) == texts);

    const std::vector<int> numbers = IntVectorFromPlistArray(&array);
    const PlistValue numberArray = PlistArrayFromIntVector(numbers);
    Require(IntVectorFromPlistArray(&numberArray) == numbers);

    const std::vector<std::uint32_t> unsignedNumbers = UnsignedVectorFromPlistArray(&array);
    const PlistValue unsignedArray = PlistArrayFromUnsignedVector(unsignedNumbers);
    Require(UnsignedVectorFromPlistArray(&unsignedArray) == unsignedNumbers);

    const std::vector<bool> flags = BoolVectorFromPlistArray(&array);
    const PlistValue flagArray = PlistArrayFromBoolVector(flags);
    Require(BoolVectorFromPlistArray(&flagArray) == flags);

    const std::vector<ByteArrayTuple> arrays = DataVectorFromPlistArray(&array);
    const PlistValue dataArray = PlistArrayFromDataVector(arrays);
    Require(SameArrays(DataVectorFromPlistArray(&dataArray), arrays));
}

void ReadValue(const PlistValue& value)
{
    using namespace klhelper;
    const std::wstring text = PlistTextToWString(&value);
    if (text.find(L'\0') == std::wstring::npos)
    {
        const PlistValue again = PlistStringFromWString(text);
        Require(PlistTextToWString(&again) == text);
    }
    const ByteArrayTuple bytes = ByteArrayFromPlistData(&value);
    const PlistValue data = PlistDataFromByteArray(bytes);
    Require(ByteArrayFromPlistData(&data).ContentEquals(bytes));

    if (value.Is(PlistValue::Type::Array))
    {
        ReadArray(value);
        for (const PlistValue& element : value.ArrayValue())
        {
            ReadValue(element);
        }
    }
    else if (value.Is(PlistValue::Type::Dictionary))
    {
        for (const auto& entry : value.DictionaryValue())
        {
            Utf8PlistTextToWString(entry.first);
            ReadValue(entry.second);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    PlistValue value;
    std::string error;
    if (klhelper::ParsePlistXml(std::string(reinterpret_cast<const char*>(data), size), value,
                                error))
    {
        ReadValue(value);
    }
    return 0;
}
