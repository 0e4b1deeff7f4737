#include "settings/policy/PolicyJson.h"

#include <json/json.h>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/json/JsonText.h"

namespace klhelper
{
namespace
{

const Json::Value* FindMember(const Json::Value& object, const char* name)
{
    if (!object.isObject())
    {
        return nullptr;
    }
    return object.find(name, name + std::char_traits<char>::length(name));
}

}  // namespace

bool ParsePolicyJsonObject(const std::wstring& text, Json::Value& object)
{
    Json::Value parsed;
    if (!ReadJsonText(WStringToUtf8(text), parsed) || !parsed.isObject())
    {
        return false;
    }
    object = std::move(parsed);
    return true;
}

bool ParseAccessTypePolicy(const std::wstring& text, const wchar_t* reader, Json::Value& object,
                           int& accessType)
{
    if (!ParsePolicyJsonObject(text, object) || !object.isMember("AccessType"))
    {
        return false;
    }
    if (!ReadIntMember(object, "AccessType", accessType))
    {
        Log(LogFormat(L"%1%: AccessType is not an integer") % reader, LogLevelError);
        return false;
    }
    return true;
}

bool IsPolicyJsonInt(const Json::Value& value)
{
    return value.type() == Json::intValue && value.isInt();
}

bool ReadIntMember(const Json::Value& object, const char* name, int& value)
{
    const Json::Value* member = FindMember(object, name);
    if (member == nullptr || !IsPolicyJsonInt(*member))
    {
        return false;
    }
    value = member->asInt();
    return true;
}

bool ReadBoolMember(const Json::Value& object, const char* name, bool& value)
{
    const Json::Value* member = FindMember(object, name);
    if (member == nullptr || !member->isBool())
    {
        return false;
    }
    value = member->asBool();
    return true;
}

bool ReadStringMember(const Json::Value& object, const char* name, std::wstring& value)
{
    const Json::Value* member = FindMember(object, name);
    if (member == nullptr || !member->isString())
    {
        return false;
    }
    value = Utf8ToWString(member->asString());
    return true;
}

}  // namespace klhelper
