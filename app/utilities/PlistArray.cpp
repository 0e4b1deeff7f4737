#include "app/utilities/PlistArray.h"

#include "settings/plist/PlistXml.h"

namespace klgui
{

std::string PlistRepresentation(const klhelper::PlistValue::ArrayType& array)
{
    return klhelper::WritePlistXml(klhelper::PlistValue::Array(array));
}

std::optional<klhelper::PlistValue::ArrayType> ArrayForPlistRepresentation(const std::string& text)
{
    klhelper::PlistValue value;
    std::string error;
    if (!klhelper::ParsePlistXml(text, value, error) ||
        !value.Is(klhelper::PlistValue::Type::Array))
    {
        return std::nullopt;
    }
    return value.ArrayValue();
}

}  // namespace klgui
