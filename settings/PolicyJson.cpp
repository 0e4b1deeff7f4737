#include "settings/PolicyJson.h"

#include <memory>

#include <json/json.h>

#include "core/TextConversion.h"

namespace klshared
{

bool ParsePolicyJsonObject(const std::wstring& text, Json::Value& object)
{
    const std::string utf8 = klhelper::WStringToUtf8(text);
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &parsed, &errors) ||
        !parsed.isObject())
    {
        return false;
    }
    object = std::move(parsed);
    return true;
}

bool ReadIntMember(const Json::Value& object, const char* name, int& value)
{
    if (!object.isObject())
    {
        return false;
    }
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    if (member == nullptr || !member->isInt())
    {
        return false;
    }
    value = member->asInt();
    return true;
}

bool ReadBoolMember(const Json::Value& object, const char* name, bool& value)
{
    if (!object.isObject())
    {
        return false;
    }
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    if (member == nullptr || !member->isBool())
    {
        return false;
    }
    value = member->asBool();
    return true;
}

bool ReadStringMember(const Json::Value& object, const char* name, std::wstring& value)
{
    if (!object.isObject())
    {
        return false;
    }
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    if (member == nullptr || !member->isString())
    {
        return false;
    }
    value = klhelper::Utf8ToWString(member->asString());
    return true;
}

}  // namespace klshared
