/*
 * Translates between stored setting values and the objects that the mirror hands out, steered by a
 * value-type word that PlainValueType first reduces to a plain type or to 0. Reading uses the
 * typed getter for that type, defaults pass only if their kind already matches, and writing
 * coerces. Coercion of numbers goes through DoubleOf, IntOf, Int64Of and BoolOf, which add text
 * parsing to NumberOf and IntegerOf; lists go through NumberElements or ListOfKind. An undefined
 * object means nil, whereas an empty optional means that the object cannot be converted and
 * nothing should be written.
 */
#include "settings/userdefaults/UserDefaultsValueConversion.h"

#include <cmath>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <vector>

#include "settings/store/ISettings.h"

namespace UserDefaultsValueConversion
{
namespace
{
using klhelper::ByteArrayTuple;
using klhelper::PropertyValue;

constexpr std::uint32_t kEncryptionBits = 0x80 | 0x100;

// A double that fits the integer type, truncated toward zero; 0 otherwise.
template <typename Integer>
Integer TruncateDouble(double value)
{
    // The range is tested before the cast, because casting a double that does not fit is undefined
    // behaviour. For int the margin of one admits fractions that truncate into range: 2147483647.9
    // gives 2147483647, while 2147483648.0 gives 0. NaN and infinities also give 0.
    if (!std::isfinite(value) ||
        value <= static_cast<double>(std::numeric_limits<Integer>::min()) - 1.0 ||
        value >= static_cast<double>(std::numeric_limits<Integer>::max()) + 1.0)
    {
        return 0;
    }
    return static_cast<Integer>(value);
}

// The number an object stands for; texts give their leading number.
double DoubleOf(const PropertyValue& object)
{
    if (object.Kind() == klhelper::PropertyKindString)
    {
        // Parsing stops at the first character that does not fit, so "12.5 km" gives 12.5 and a
        // text without a leading number gives 0.
        return std::wcstod(boost::get<std::wstring>(object).c_str(), nullptr);
    }
    return NumberOf(object).value_or(0);
}

std::int64_t Int64Of(const PropertyValue& object)
{
    if (object.Kind() == klhelper::PropertyKindString)
    {
        // Texts are parsed as integers directly, not through DoubleOf, so that long numbers keep
        // all their digits. "3.9" gives 3, "0x10" gives 0 because the base is 10, and a number too
        // large for 64 bits is clamped to the limit.
        return std::wcstoll(boost::get<std::wstring>(object).c_str(), nullptr, 10);
    }
    return IntegerOf(object).value_or(0);
}

int IntOf(const PropertyValue& object)
{
    // Doubles are checked against the int range here; going through Int64Of would wrap them
    // instead. So the double 3000000000.0 gives 0, whereas the 64-bit integer 3000000000 keeps its
    // low 32 bits and gives -1294967296.
    if (object.Kind() == klhelper::PropertyKindDouble)
    {
        return TruncateDouble<int>(boost::get<double>(object));
    }
    // Truncated to 32 bits, as a 32-bit read of a larger number is.
    return static_cast<int>(static_cast<std::uint32_t>(Int64Of(object)));
}

// A text reads as true when, after blanks and a sign or leading zeros, it
// starts with Y, y, T, t or a digit 1 to 9.
bool BoolOfText(const std::wstring& text)
{
    // The index moves past blanks, then one sign, then zeros, and the next character decides. "
    // -007" stops at 7 and is true, "000" runs off the end and is false, and "on" is false.
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
    {
        ++i;
    }
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
    {
        ++i;
    }
    while (i < text.size() && text[i] == L'0')
    {
        ++i;
    }
    if (i == text.size())
    {
        return false;
    }
    const wchar_t c = text[i];
    return c == L'Y' || c == L'y' || c == L'T' || c == L't' || (c >= L'1' && c <= L'9');
}

bool BoolOf(const PropertyValue& object)
{
    // Texts must be caught before DoubleOf, which would parse "YES" as 0. The two rules differ for
    // fractions: the text "0.5" stops at the point and is false, but the double 0.5 is true.
    if (object.Kind() == klhelper::PropertyKindString)
    {
        return BoolOfText(boost::get<std::wstring>(object));
    }
    return DoubleOf(object) != 0;
}

bool IsList(const PropertyValue& object)
{
    // The 64-bit list is included although no value type stands for it, so it is accepted as a
    // source when another list type is written.
    switch (object.Kind())
    {
        case klhelper::PropertyKindIntVector:
        case klhelper::PropertyKindStringVector:
        case klhelper::PropertyKindBoolVector:
        case klhelper::PropertyKindByteArrayVector:
        case klhelper::PropertyKindInt64Vector:
            return true;
        default:
            return false;
    }
}

// The number elements of a list object.
template <typename Element>
std::optional<std::vector<Element>> NumberElements(const PropertyValue& object)
{
    std::vector<Element> result;
    const auto append = [&result](const auto& list)
    {
        for (const auto element : list)
        {
            // Converting to bool makes any nonzero number true, so {0, 2, 5} becomes {false, true,
            // true}. Converting to int narrows 64-bit elements without a range check.
            result.push_back(static_cast<Element>(element));
        }
    };
    switch (object.Kind())
    {
        case klhelper::PropertyKindUndefined:
            return result;
        case klhelper::PropertyKindIntVector:
            append(boost::get<std::vector<int>>(object));
            return result;
        case klhelper::PropertyKindInt64Vector:
            append(boost::get<std::vector<std::int64_t>>(object));
            return result;
        case klhelper::PropertyKindBoolVector:
            append(boost::get<std::vector<bool>>(object));
            return result;
        default:
            // A list of texts or byte arrays holds no numbers, so it converts to an empty list,
            // which is still written. A single number or text is no list at all and is refused.
            if (IsList(object))
            {
                return result;
            }
            return std::nullopt;
    }
}

template <typename List>
std::optional<PropertyValue> ListOfKind(const PropertyValue& object,
                                        klhelper::PropertyValueKind kind)
{
    // Elements are not converted: an int list given for a text-list key becomes an empty list
    // rather than a list of digits.
    if (object.Kind() == kind)
    {
        return object;
    }
    if (object.Kind() == klhelper::PropertyKindUndefined || IsList(object))
    {
        return PropertyValue(List());
    }
    return std::nullopt;
}

template <typename List>
PropertyValue CurrentList(klhelper::ISettings& settings, const std::wstring& key,
                          klhelper::PropertyValueKind kind)
{
    // GetPropertyValue is not told which type is wanted, so the kind is checked here. A mismatch
    // gives an empty list, which means that array keys read as an array even when the stored value
    // is something else.
    PropertyValue value = settings.GetPropertyValue(key);
    return value.Kind() == kind ? value : PropertyValue(List());
}
}  // namespace

// Texts deliberately give nothing here. The mirror's number getters rely on that, and DoubleOf
// adds the parsing needed for writing.
std::optional<double> NumberOf(const PropertyValue& object)
{
    switch (object.Kind())
    {
        case klhelper::PropertyKindInt:
            return boost::get<int>(object);
        case klhelper::PropertyKindInt64:
            return static_cast<double>(boost::get<std::int64_t>(object));
        case klhelper::PropertyKindDouble:
            return boost::get<double>(object);
        case klhelper::PropertyKindBool:
            return boost::get<bool>(object) ? 1.0 : 0.0;
        default:
            return std::nullopt;
    }
}

// Has its own switch instead of rounding NumberOf's result, because a double cannot hold every
// 64-bit integer: 9007199254740993 would come back as 9007199254740992.
std::optional<std::int64_t> IntegerOf(const PropertyValue& object)
{
    switch (object.Kind())
    {
        case klhelper::PropertyKindInt:
            return boost::get<int>(object);
        case klhelper::PropertyKindInt64:
            return boost::get<std::int64_t>(object);
        case klhelper::PropertyKindBool:
            return boost::get<bool>(object) ? 1 : 0;
        case klhelper::PropertyKindDouble:
            return TruncateDouble<std::int64_t>(boost::get<double>(object));
        default:
            return std::nullopt;
    }
}

std::uint32_t PlainValueType(std::uint32_t valueType)
{
    // Clears both encryption bits, so 0x88 becomes 0x08 and 0x148 becomes 0x48. The original word
    // is kept for the comparison below.
    const std::uint32_t plain = valueType & ~kEncryptionBits;
    switch (plain)
    {
        case 0x01:
        case 0x02:
        case 0x04:
        case 0x10:
        case 0x50:
        case 0x60:
            // No encrypted forms of these.
            return plain == valueType ? plain : 0;
        // These types may carry encryption bits, so the plain word is returned either way. By
        // contrast 0x82 reduces to 0x02, differs from the word passed in, and is answered with 0.
        case 0x08:
        case 0x20:
        case 0x42:
        case 0x48:
            return plain;
        default:
            return 0;
    }
}

PropertyValue ReadObject(klhelper::ISettings& settings, const std::wstring& key,
                         std::uint32_t valueType)
{
    switch (PlainValueType(valueType))
    {
        case 0x01:
            return settings.GetDouble(key);
        case 0x02:
            return settings.GetInt(key);
        case 0x04:
            return settings.GetInt64(key);
        case 0x08:
            return settings.GetString(key);
        case 0x10:
            return settings.GetBool(key);
        case 0x20:
            return settings.GetByteArrayPtrTuple(key);
        case 0x42:
            return CurrentList<std::vector<int>>(settings, key, klhelper::PropertyKindIntVector);
        case 0x48:
            return CurrentList<std::vector<std::wstring>>(settings, key,
                                                          klhelper::PropertyKindStringVector);
        case 0x50:
            return CurrentList<std::vector<bool>>(settings, key, klhelper::PropertyKindBoolVector);
        case 0x60:
            return CurrentList<std::vector<ByteArrayTuple>>(settings, key,
                                                            klhelper::PropertyKindByteArrayVector);
        default:
            return PropertyValue();
    }
}

PropertyValue ObjectFromValue(const PropertyValue& value, std::uint32_t valueType)
{
    // Pairs each plain type with the one kind its values may have. A type added to PlainValueType
    // needs a row here and a case in ReadObject and ValueFromObject as well.
    static const std::pair<std::uint32_t, klhelper::PropertyValueKind> kKinds[] = {
        {0x01, klhelper::PropertyKindDouble},     {0x02, klhelper::PropertyKindInt},
        {0x04, klhelper::PropertyKindInt64},      {0x08, klhelper::PropertyKindString},
        {0x10, klhelper::PropertyKindBool},       {0x20, klhelper::PropertyKindByteArray},
        {0x42, klhelper::PropertyKindIntVector},  {0x48, klhelper::PropertyKindStringVector},
        {0x50, klhelper::PropertyKindBoolVector}, {0x60, klhelper::PropertyKindByteArrayVector}};
    const std::uint32_t plain = PlainValueType(valueType);
    for (const auto& [type, kind] : kKinds)
    {
        // No conversion takes place: an int default under type 0x01 gives no object. Plain type 0
        // matches no row, so unhandled words end the same way.
        if (type == plain && value.Kind() == kind)
        {
            return value;
        }
    }
    return PropertyValue();
}

std::optional<PropertyValue> ValueFromObject(const PropertyValue& object, std::uint32_t valueType)
{
    const bool nil = object.Kind() == klhelper::PropertyKindUndefined;
    // Shared by the four number types. Nil counts as numeric and ends up as 0 or false; a text
    // counts even if it holds no number, so "abc" writes 0 to an integer key. Lists and byte
    // arrays are refused.
    const bool numeric =
        nil || NumberOf(object).has_value() || object.Kind() == klhelper::PropertyKindString;
    switch (PlainValueType(valueType))
    {
        case 0x01:
            return numeric ? std::optional<PropertyValue>(DoubleOf(object)) : std::nullopt;
        case 0x02:
            return numeric ? std::optional<PropertyValue>(IntOf(object)) : std::nullopt;
        case 0x04:
            return numeric ? std::optional<PropertyValue>(Int64Of(object)) : std::nullopt;
        case 0x10:
            return numeric ? std::optional<PropertyValue>(BoolOf(object)) : std::nullopt;
        case 0x08:
            // Nil needs its own branch because it would fail the kind test below and be refused
            // instead of emptying the setting.
            if (nil)
            {
                return PropertyValue(std::wstring());
            }
            return object.Kind() == klhelper::PropertyKindString
                       ? std::optional<PropertyValue>(object)
                       : std::nullopt;
        case 0x20:
            if (nil)
            {
                return PropertyValue(ByteArrayTuple());
            }
            return object.Kind() == klhelper::PropertyKindByteArray
                       ? std::optional<PropertyValue>(object)
                       : std::nullopt;
        case 0x42:
        {
            // A bool list is accepted for an int-list key, with {true, false} becoming {1, 0}. Nil
            // gives an empty list.
            auto elements = NumberElements<int>(object);
            return elements ? std::optional<PropertyValue>(PropertyValue(*elements)) : std::nullopt;
        }
        case 0x50:
        {
            auto elements = NumberElements<bool>(object);
            return elements ? std::optional<PropertyValue>(PropertyValue(*elements)) : std::nullopt;
        }
        case 0x48:
            return ListOfKind<std::vector<std::wstring>>(object,
                                                         klhelper::PropertyKindStringVector);
        case 0x60:
            return ListOfKind<std::vector<ByteArrayTuple>>(object,
                                                           klhelper::PropertyKindByteArrayVector);
        default:
            return std::nullopt;
    }
}

}  // namespace UserDefaultsValueConversion
