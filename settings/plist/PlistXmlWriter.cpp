#include "settings/plist/PlistXml.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/text/Base64.h"
#include "settings/plist/CivilDate.h"

namespace klhelper
{
namespace
{

std::string FormatIsoDate(std::int64_t seconds)
{
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0)
    {
        rest += kSecondsPerDay;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(year), month, day, static_cast<long long>(rest / 3600),
                  static_cast<long long>((rest / 60) % 60), static_cast<long long>(rest % 60));
    return buffer;
}

void AppendEscaped(const std::string& text, std::string& out)
{
    for (std::size_t pos = 0; pos < text.size(); ++pos)
    {
        const char c = text[pos];
        switch (c)
        {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                if (const std::size_t forbidden = ForbiddenXmlCharacterLength(text, pos))
                {
                    out.push_back('?');
                    pos += forbidden - 1;
                }
                else
                {
                    out.push_back(c);
                }
        }
    }
}

std::string FormatReal(double value)
{
    if (std::isnan(value))
    {
        return "nan";
    }
    if (std::isinf(value))
    {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
    {
        text += ".0";
    }
    return text;
}

void WriteValue(const PlistValue& value, int indent, std::string& out)
{
    const std::string tabs(static_cast<std::size_t>(indent), '\t');
    switch (value.GetType())
    {
        case PlistValue::Type::String:
            out += tabs + "<string>";
            AppendEscaped(value.StringValue(), out);
            out += "</string>\n";
            break;
        case PlistValue::Type::Integer:
            out += tabs + "<integer>" +
                   (value.IsAboveInt64() ? std::to_string(value.UnsignedIntegerValue())
                                         : std::to_string(value.IntegerValue())) +
                   "</integer>\n";
            break;
        case PlistValue::Type::Real:
            out += tabs + "<real>" + FormatReal(value.RealValue()) + "</real>\n";
            break;
        case PlistValue::Type::Boolean:
            out += tabs + (value.BooleanValue() ? "<true/>\n" : "<false/>\n");
            break;
        case PlistValue::Type::Date:
            out += tabs + "<date>" + FormatIsoDate(value.DateValue()) + "</date>\n";
            break;
        case PlistValue::Type::Data:
        {
            out += tabs + "<data>\n";
            const std::vector<std::uint8_t>& bytes = value.DataValue();
            const std::string encoded = Base64Encode(bytes.data(), bytes.size());
            for (std::size_t i = 0; i < encoded.size(); i += 76)
            {
                out += tabs + encoded.substr(i, 76) + "\n";
            }
            out += tabs + "</data>\n";
            break;
        }
        case PlistValue::Type::Array:
            if (value.ArrayValue().empty())
            {
                out += tabs + "<array/>\n";
                break;
            }
            out += tabs + "<array>\n";
            for (const PlistValue& element : value.ArrayValue())
            {
                WriteValue(element, indent + 1, out);
            }
            out += tabs + "</array>\n";
            break;
        case PlistValue::Type::Dictionary:
            if (value.DictionaryValue().empty())
            {
                out += tabs + "<dict/>\n";
                break;
            }
            out += tabs + "<dict>\n";
            for (const auto& entry : value.DictionaryValue())
            {
                out += tabs + "\t<key>";
                AppendEscaped(entry.first, out);
                out += "</key>\n";
                WriteValue(entry.second, indent + 1, out);
            }
            out += tabs + "</dict>\n";
            break;
    }
}
}  // namespace

std::string WritePlistXml(const PlistValue& value)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    WriteValue(value, 0, out);
    out += "</plist>\n";
    return out;
}

}  // namespace klhelper
