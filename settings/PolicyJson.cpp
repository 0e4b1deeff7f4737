#include "settings/PolicyJson.h"

#include <memory>

#include <json/reader.h>

#include "core/TextConversion.h"

namespace klhelper
{

std::optional<Json::Value> ParsePolicyJsonObject(const std::wstring& text)
{
    const std::string utf8 = WStringToUtf8(text);
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &root, &errors) || !root.isObject())
    {
        return std::nullopt;
    }
    return root;
}

bool IsPolicyJsonInt(const Json::Value& value)
{
    return value.type() == Json::intValue && value.isInt();
}

}  // namespace klhelper
