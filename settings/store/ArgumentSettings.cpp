#include "settings/store/ArgumentSettings.h"

#include <strings.h>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

#include "core/bytes/PropertyValue.h"
#include "core/text/TextConversion.h"
#include "platform/machine/Utf8Validation.h"
#include "settings/store/ISettings.h"
#include "settings/store/PropertyFlags.h"

namespace klhelper
{
namespace
{

// Setting names are plain identifiers; a longer or stranger word is no
// setting and is not echoed back.
constexpr std::size_t kMaxKeyLength = 100;
// The value types a command line can give, without any of the kinds that
// hold lists, bytes or enciphered values.
constexpr std::uint32_t kRefusedValueTypes =
    ValueTypeByteArray | ValueTypeVector | ValueTypeBuiltInKeyEncrypted | ValueTypePerKeyEncrypted;

bool IsSettingName(const std::string& key)
{
    if (key.empty() || key.size() > kMaxKeyLength)
    {
        return false;
    }
    for (const char character : key)
    {
        const bool letter =
            (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
        const bool digit = character >= '0' && character <= '9';
        if (!letter && !digit && character != '_')
        {
            return false;
        }
    }
    return true;
}

std::optional<bool> ParseBool(const std::string& text)
{
    for (const char* yes : {"YES", "true", "1"})
    {
        if (::strcasecmp(text.c_str(), yes) == 0)
        {
            return true;
        }
    }
    for (const char* no : {"NO", "false", "0"})
    {
        if (::strcasecmp(text.c_str(), no) == 0)
        {
            return false;
        }
    }
    return std::nullopt;
}

// A decimal integer, whole text, within [minimum, maximum].
std::optional<long long> ParseInteger(const std::string& text, long long minimum, long long maximum)
{
    const std::size_t digitsAt = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digitsAt)
    {
        return std::nullopt;
    }
    for (std::size_t i = digitsAt; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
        {
            return std::nullopt;
        }
    }
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < minimum || value > maximum)
    {
        return std::nullopt;
    }
    return value;
}

// The value of `text` for a key of `valueType` into `value`; false, with the
// reason in `why`, when the type is not one a command line gives or the text
// does not fit it.
bool ConvertValue(const std::string& text, std::uint32_t valueType, PropertyValue& value,
                  std::string& why)
{
    if ((valueType & kRefusedValueTypes) != 0 || valueType == 0)
    {
        why = "cannot be set on the command line";
        return false;
    }
    if ((valueType & ValueTypeBool) != 0)
    {
        const std::optional<bool> flag = ParseBool(text);
        if (flag)
        {
            value = *flag;
        }
        why = "takes YES or NO";
        return flag.has_value();
    }
    if ((valueType & (ValueTypeInt | ValueTypeInt64)) != 0)
    {
        const bool wide = (valueType & ValueTypeInt) == 0;
        const std::optional<long long> number =
            wide ? ParseInteger(text, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max())
                 : ParseInteger(text, std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max());
        if (number && wide)
        {
            value = static_cast<std::int64_t>(*number);
        }
        else if (number)
        {
            value = static_cast<int>(*number);
        }
        why = "takes a whole number";
        return number.has_value();
    }
    if ((valueType & ValueTypeString) != 0)
    {
        const bool valid = klplatform::IsValidUtf8(text);
        if (valid)
        {
            value = Utf8ToWString(text);
        }
        why = "takes UTF-8 text";
        return valid;
    }
    why = "cannot be set on the command line";
    return false;
}

}  // namespace

ArgumentSettings::ArgumentSettings(const std::vector<std::string>& arguments,
                                   std::set<std::string> shellKeys)
{
    for (std::size_t i = 1; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument[0] != '-')
        {
            continue;
        }
        Pair pair;
        pair.key = argument.substr(1);
        if (i + 1 < arguments.size())
        {
            pair.value = arguments[++i];
        }
        else
        {
            pair.refusal = "has no value";
        }
        if (!IsSettingName(pair.key))
        {
            pair.refusal = "is no setting name";
        }
        pair.shell = shellKeys.count(pair.key) != 0;
        m_pairs.push_back(std::move(pair));
    }
}

void ArgumentSettings::ApplyTo(ISettings& settings, const Setter& set)
{
    for (Pair& pair : m_pairs)
    {
        if (pair.shell || !pair.refusal.empty())
        {
            continue;
        }
        ApplyPair(settings, set, pair);
    }
}

void ArgumentSettings::ApplyPair(ISettings& settings, const Setter& set, Pair& pair)
{
    const std::wstring key = Utf8ToWString(pair.key);
    if (!settings.IsPropertyRegistered(key))
    {
        return;
    }
    if (settings.IsEnforced(key))
    {
        pair.refusal = "is set by policy";
        return;
    }
    std::string why;
    PropertyValue value;
    if (!ConvertValue(pair.value, settings.GetPropertyFlags(key).valueType, value, why))
    {
        pair.refusal = why;
        return;
    }
    // For this run only, as the argument domain of the user defaults.
    if (set)
    {
        set(key, value);
    }
    else
    {
        settings.SetProperty(key, value, true, ChangedByUser);
    }
    pair.applied = true;
}

std::vector<std::string> ArgumentSettings::Refusals() const
{
    std::vector<std::string> lines;
    for (const Pair& pair : m_pairs)
    {
        if (pair.shell || (pair.applied && pair.refusal.empty()))
        {
            continue;
        }
        const std::string name = IsSettingName(pair.key) ? "-" + pair.key : "an argument";
        const std::string why = pair.refusal.empty() ? "is no setting" : pair.refusal;
        lines.push_back("Command line: " + name + " " + why + "; ignored");
    }
    return lines;
}

std::vector<std::string> ArgumentSettings::AppliedKeys() const
{
    std::vector<std::string> keys;
    for (const Pair& pair : m_pairs)
    {
        if (pair.applied)
        {
            keys.push_back(pair.key);
        }
    }
    return keys;
}

}  // namespace klhelper
